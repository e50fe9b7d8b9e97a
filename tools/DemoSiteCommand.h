#pragma once

// `talvenor demo-site [--port N]`: serves the embedded demo site on 127.0.0.1 until SIGINT or SIGTERM,
// printing its address. Returns the process exit code.
int runDemoSiteCommand(int argc, char** argv);
