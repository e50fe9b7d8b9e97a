#pragma once

#include <memory>

class AppDelegate;

// The application's delegate, for the app's own files that need more of it than the app shell offers.
std::shared_ptr<AppDelegate> appDelegate();
