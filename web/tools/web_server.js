#!/usr/bin/env node
// Serves the page of web/ with the engine of build-wasm/ on this machine only, with the headers
// that make the page cross-origin isolated (so the browser gives it shared memory and the
// threaded program runs).
//
//   node web/tools/web_server.js [--port N] [--no-isolation] [--engine FOLDER]
// --no-isolation leaves the headers out: the page then runs the program without threads.
// --engine serves the programs of another build folder (default build-wasm).
// The address it listens on is printed as its first line ("serving http://127.0.0.1:N/").
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const root = path.join(__dirname, '..', '..');
const args = process.argv.slice(2);
const portAt = args.indexOf('--port');
const port = portAt >= 0 ? Number(args[portAt + 1]) : 8960;
const isolated = !args.includes('--no-isolation');
const engineAt = args.indexOf('--engine');
const engineFolder = path.resolve(engineAt >= 0 ? args[engineAt + 1] : path.join(root, 'build-wasm'));

// URL prefix -> folder; nothing outside them is served.
const mounts = [
  ['/engine/', engineFolder],
  ['/vendor/chessground/', path.join(root, 'web/node_modules/chessground')],
  ['/vendor/chess.js/', path.join(root, 'web/node_modules/chess.js/dist/esm')],
  ['/', path.join(root, 'web/page')],
];
// What the page needs besides its own files, and how a user gets it: said in the terminal at start
// and to the page (/status.json), which shows it when it cannot start.
const needs = [
  [path.join(root, 'web/node_modules/chessground/dist/chessground.js'), 'the board (chessground)'],
  [path.join(root, 'web/node_modules/chess.js/dist/esm/chess.js'), 'the move rules (chess.js)'],
];
function missing() {
  const lacking = needs.filter(([file]) => !fs.existsSync(file)).map(([, what]) => what);
  const said = [];
  if (lacking.length) {
    said.push(`The npm packages of ${lacking.join(' and ')} are missing: run npm ci in web/ (make wasm does it).`);
  }
  if (!fs.existsSync(path.join(engineFolder, 'velloric.js'))) {
    said.push(`The engine is missing (no velloric.js in ${engineFolder}): run make wasm.`);
  }
  return said;
}

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.svg': 'image/svg+xml', '.json': 'application/json', '.map': 'application/json',
};

function resolve(urlPath) {
  for (const [prefix, folder] of mounts) {
    if (!urlPath.startsWith(prefix)) continue;
    const file = path.normalize(path.join(folder, urlPath.slice(prefix.length) || 'index.html'));
    if (file !== folder && !file.startsWith(folder + path.sep)) return null;
    return file;
  }
  return null;
}

const server = http.createServer((request, response) => {
  let urlPath;
  try {
    urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch (e) {
    response.writeHead(400).end('bad request');
    return;
  }
  if (urlPath === '/status.json') {
    response.writeHead(200, {'Content-Type': 'application/json', 'Cache-Control': 'no-cache'});
    response.end(JSON.stringify({missing: missing()}));
    return;
  }
  if (urlPath.endsWith('/')) urlPath += 'index.html';
  const file = resolve(urlPath);
  const headers = {'Cache-Control': 'no-cache', 'Cross-Origin-Resource-Policy': 'same-origin'};
  if (isolated) {
    headers['Cross-Origin-Opener-Policy'] = 'same-origin';
    headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, headers).end();
    return;
  }
  fs.stat(file || '', (error, stat) => {
    if (!file || error || !stat.isFile()) {
      response.writeHead(404, {...headers, 'Content-Type': 'text/plain'}).end('not found');
      return;
    }
    headers['Content-Type'] = types[path.extname(file)] || 'application/octet-stream';
    headers['Content-Length'] = stat.size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') response.end();
    else fs.createReadStream(file).pipe(response);
  });
});
for (const line of missing()) console.error('web_server: ' + line);
server.listen(port, '127.0.0.1', () => {
  console.log(`serving http://127.0.0.1:${server.address().port}/${isolated ? '' : ' (not cross-origin isolated)'}`);
});
