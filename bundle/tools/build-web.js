// Bundles a React Native app directory for the web with React Native for Web and esbuild, both pinned
// in ../package.json:
//   node build-web.js APP_DIR OUT_DIR
// The entry is the app's index.web.js (which runs the app into the page's #root), 'react-native' is
// React Native for Web, and a module's .web.js file stands in for its .js one. Writes OUT_DIR/index.html
// and the one script it loads, OUT_DIR/app.js, minified as a production build.
'use strict';

const fs = require('fs');
const path = require('path');
const esbuild = require('esbuild');

// The page React Native for Web's own guide gives an app: the root fills the window.
const page = `<!doctype html>
<html>
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>html, body { height: 100%; margin: 0; } body { overflow: hidden; } #root { display: flex; height: 100%; }</style>
</head>
<body>
<div id="root"></div>
<script src="app.js"></script>
</body>
</html>
`;

async function main() {
  const [appArgument, outArgument, ...rest] = process.argv.slice(2);
  if (!appArgument || !outArgument || rest.length > 0) {
    console.error('usage: node build-web.js APP_DIR OUT_DIR');
    return 2;
  }
  const app = path.resolve(appArgument);
  const out = path.resolve(outArgument);
  const entry = path.join(app, 'index.web.js');
  if (!fs.existsSync(entry)) {
    console.error(`${app} has no index.web.js: no web entry to bundle`);
    return 1;
  }
  fs.mkdirSync(out, {recursive: true});
  await esbuild.build({
    entryPoints: [entry],
    outfile: path.join(out, 'app.js'),
    bundle: true,
    minify: true,
    format: 'iife',
    target: 'es2020',
    logLevel: 'warning',
    alias: {'react-native': 'react-native-web'},
    resolveExtensions: ['.web.js', '.js', '.jsx', '.json'],
    loader: {'.js': 'jsx'},
    jsx: 'automatic',
    nodePaths: [path.join(app, 'node_modules'), path.join(__dirname, '..', 'node_modules')],
    define: {'process.env.NODE_ENV': '"production"', __DEV__: 'false'},
  });
  fs.writeFileSync(path.join(out, 'index.html'), page);
  return 0;
}

main().then(
  status => process.exit(status),
  error => {
    console.error(error && error.message ? error.message : String(error));
    process.exit(1);
  },
);
