#pragma once

namespace kit {

enum class TextAlignment { left, center, right };

}  // namespace kit
