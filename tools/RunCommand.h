#pragma once

// `talvenor run [options]`: starts the app with its bundle against the station in Info.plist.
// Returns the process exit code.
int runRunCommand(int argc, char** argv);
