#pragma once

// `talvenor ctl [--app ID] COMMAND …`: the control interface's command-line client.
int runControlCommand(int argc, char** argv);
