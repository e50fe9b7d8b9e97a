// The Metro configuration `talvenor bundle build` and `talvenor bundle serve` share for an app
// directory: modules resolve from the app's own node_modules first, then from the toolchain's beside
// this file.
'use strict';

const fs = require('fs');
const path = require('path');
const {getDefaultConfig, mergeConfig} = require('@react-native/metro-config');
const {loadConfig} = require('metro');

// The toolchain's node_modules by its real path: Metro's crawler does not follow a watched folder that
// is a link (a worktree's node_modules often is one), so it watches the folder the link names.
function toolchainModules() {
  return fs.realpathSync(path.join(__dirname, '..', 'node_modules'));
}

// The app's configuration, with `more` (Metro's own keys) over it.
function metroAppConfig(app, more = {}) {
  const ours = toolchainModules();
  return loadConfig(
    {cwd: app},
    mergeConfig(getDefaultConfig(app), {
      projectRoot: app,
      watchFolders: [ours],
      resolver: {nodeModulesPaths: [path.join(app, 'node_modules'), ours]},
      ...more,
    }),
  );
}

module.exports = {metroAppConfig, toolchainModules};
