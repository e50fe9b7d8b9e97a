#pragma once

// `talvenor bundle build APP_DIR --out FILE [--dev]`, `talvenor bundle keygen DIR` and `talvenor bundle sign
// --key FILE --app-version V --bundle-version B FILE`: a station's tools for its bundle and signed updates.
int runBundleCommand(int argc, char** argv);
