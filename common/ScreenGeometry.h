#pragma once

// The main screen's width and height as a portrait phone sees them, fixed at first use:
// screenWidth is the bounds width when at most 414 points, otherwise the bounds height;
// screenHeight is the bounds height when over 414 points, otherwise the bounds width.
double screenWidth();
double screenHeight();

// Asked each time: on system version 11 or later, whether the key window has a bottom safe-area
// inset; false on earlier versions and when there is no key window.
bool isNotchedScreen();
