#pragma once

#include <memory>

class AppDelegate;

// The application's delegate, taken once on first use and kept for the run.
std::shared_ptr<AppDelegate> appDelegate();
