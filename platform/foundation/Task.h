#pragma once

#include <functional>

namespace kit {

// A unit of work handed to a queue.
using Task = std::function<void()>;

}  // namespace kit
