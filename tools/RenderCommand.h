#pragma once

// `talvenor render [DIR]`: draws the app's screens without a display and saves each as a PNG in DIR
// (docs/ by default). Returns the process exit code.
int runRenderCommand(int argc, char** argv);
