// Serves a React Native app directory with the pinned Metro's development server, as
// `talvenor bundle serve` asks:
//   node serve.js APP_DIR PORT
// The configuration is build.js's: modules resolve from the app's own node_modules first, then from the
// toolchain's beside this file. The server listens on 127.0.0.1 alone, watches the app's files, and
// prints one line once it listens: "talvenor bundle serve: ready at http://127.0.0.1:PORT".
// SIGINT or SIGTERM closes it and ends Metro's workers.
'use strict';

const fs = require('fs');
const path = require('path');
const {runServer} = require('metro');

const {metroAppConfig, toolchainModules} = require('./metro-app-config');

const host = '127.0.0.1';

// What a phone's host asks before it loads a bundle (React Native's packager status page), without the
// community middleware's pages that open addresses and editors on this machine.
function statusPage(app) {
  return (request, response, next) => {
    if (new URL(request.url, 'http://localhost').pathname !== '/status') {
      next();
      return;
    }
    response.setHeader('X-React-Native-Project-Root', app);
    response.end('packager-status:running');
  };
}

// Pictures of packages in the toolchain's node_modules, outside the app's directory: Metro names them
// "/assets/../<path>", which every URL parser on the way (React Native's, ours, Metro's own) flattens to
// "/<path below the common folder>". Such a request is put back as Metro's unstable_path, which it
// finds in its watch folders.
function toolchainPictures(app, ours) {
  const climb = path.relative(app, ours);
  const below = climb.split(path.sep).filter(segment => segment !== '..');
  if (!climb.startsWith('..')) {
    return (request, response, next) => next();
  }
  const flattened = '/' + below.join('/') + '/';
  return (request, response, next) => {
    const url = new URL(request.url, 'http://localhost');
    const requested = decodeURIComponent(url.pathname);
    if (requested.startsWith(flattened)) {
      url.searchParams.set('unstable_path', path.join(climb, requested.slice(flattened.length)));
      request.url = '/assets' + url.search;
    }
    next();
  };
}

async function main() {
  const [appArgument, portArgument, ...rest] = process.argv.slice(2);
  const port = Number(portArgument);
  if (!appArgument || !Number.isInteger(port) || port < 1 || port > 65535 || rest.length > 0) {
    console.error('usage: node serve.js APP_DIR PORT');
    return 2;
  }
  const app = path.resolve(appArgument);
  // `talvenor run --dev-server` asks for index.bundle, which Metro makes from index.js.
  if (!fs.existsSync(path.join(app, 'index.js'))) {
    console.error(`${app} has no index.js: not a React Native app directory`);
    return 1;
  }
  const ours = toolchainModules();
  const config = await metroAppConfig(app, {server: {port}});
  const {httpServer} = await runServer(config, {
    host,
    watch: true,
    unstable_extraMiddleware: [statusPage(app), toolchainPictures(app, ours)],
  });
  console.log(`talvenor bundle serve: ready at http://${host}:${port}`);
  await new Promise(resolve => {
    for (const signal of ['SIGINT', 'SIGTERM']) {
      process.once(signal, resolve);
    }
  });
  // Closing the server ends Metro's bundler and its workers; open connections (a phone's, Metro's
  // websockets) do not hold it.
  const closed = new Promise(resolve => httpServer.close(() => resolve()));
  httpServer.closeAllConnections();
  await closed;
  return 0;
}

main().then(
  status => process.exit(status),
  error => {
    console.error(error && error.message ? error.message : String(error));
    process.exit(1);
  },
);
