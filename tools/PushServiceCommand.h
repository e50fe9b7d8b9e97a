#pragma once

// `talvenor push-service [--port N]`: runs the development push distributor (PushDistributor) on the
// session bus until SIGINT or SIGTERM, printing its bus name and HTTP address. Status 1 when there is
// no session bus or another distributor holds the name.
int runPushServiceCommand(int argc, char** argv);

// `talvenor push [--app ID] FILE`: asks the running distributor for the app's endpoint and POSTs the
// file's bytes there, printing the HTTP status. Status 0 on 2xx, 1 on any failure, each said plainly.
// The app is the Info.plist's CFBundleIdentifier unless --app names another.
int runPushCommand(int argc, char** argv);
