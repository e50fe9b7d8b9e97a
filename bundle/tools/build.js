// Bundles a React Native app directory for ios with the pinned Metro, as `talvenor bundle build` asks:
//   node build.js APP_DIR OUT_FILE [--dev]
// Modules resolve from the app's own node_modules first, then from the toolchain's beside this file.
// Writes OUT_FILE, its source map OUT_FILE.map and the app's pictures under assets/ beside OUT_FILE.
'use strict';

const fs = require('fs');
const path = require('path');
const {metroAppConfig} = require('./metro-app-config');
const {unstable_buildBundleWithConfig: buildBundle} = require('@react-native/community-cli-plugin');

// The entry file: the app's package.json "main" when it names one that is there, else index.js.
function entryOf(app) {
  try {
    const main = JSON.parse(fs.readFileSync(path.join(app, 'package.json'), 'utf8')).main;
    if (typeof main === 'string' && fs.existsSync(path.join(app, main))) {
      return main;
    }
  } catch {
    // No package.json, or not JSON: index.js, as React Native's own template has.
  }
  return 'index.js';
}

async function main() {
  const [appArgument, outArgument, ...flags] = process.argv.slice(2);
  if (!appArgument || !outArgument || flags.some(flag => flag !== '--dev')) {
    console.error('usage: node build.js APP_DIR OUT_FILE [--dev]');
    return 2;
  }
  const app = path.resolve(appArgument);
  const out = path.resolve(outArgument);
  const entryFile = entryOf(app);
  if (!fs.existsSync(path.join(app, entryFile))) {
    console.error(`${app} has no ${entryFile}: not a React Native app directory`);
    return 1;
  }
  const config = await metroAppConfig(app);
  const dev = flags.includes('--dev');
  await buildBundle(
    {
      entryFile,
      platform: 'ios',
      dev,
      minify: !dev,
      bundleOutput: out,
      assetsDest: path.dirname(out),
      sourcemapOutput: `${out}.map`,
    },
    config,
  );
  return 0;
}

main().then(
  status => process.exit(status),
  error => {
    console.error(error && error.message ? error.message : String(error));
    process.exit(1);
  },
);
