#pragma once

// `talvenor bundle keygen DIR` and `talvenor bundle sign --key FILE --app-version V --bundle-version B FILE`:
// a station's tools for signed bundle updates.
int runBundleCommand(int argc, char** argv);
