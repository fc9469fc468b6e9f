#!/usr/bin/env bash
# Lays out the npm package of the WebAssembly programs in BUILD/package (the loader, both programs,
# the Node.js command, the library, README and types of web/package, and the licence) and packs it with npm pack into
# BUILD/velloric-VERSION.tgz. Nothing is published.
#
#   tools/release/wasm_package.sh BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
version=$(sed -n 's/.*"Velloric \([0-9.]*\).*/\1/p' src/uci/uci.cpp | head -n 1)
[[ $version == *.*.* ]] || version=$version.0
package=$build/package
rm -rf "$package" && mkdir -p "$package/bin"
cp "$build"/velloric.js "$build"/velloric-threads.js "$build"/velloric-threads.worker.js "$build"/velloric-threads.wasm \
   "$build"/velloric-plain.js "$build"/velloric-plain.wasm "$package/"
cp web/package/README.md web/package/index.js web/package/index.mjs web/package/index.d.ts "$package/"
cp LICENSE "$package/LICENSE"
printf '#!/usr/bin/env node\n// The UCI engine on standard input and output: velloric [bench [depth [threads [hash]]]]\nrequire("../velloric.js");\n' \
  > "$package/bin/velloric.js"
chmod +x "$package/bin/velloric.js"
cat > "$package/package.json" <<JSON
{
  "name": "velloric",
  "version": "$version",
  "description": "The Velloric chess engine in WebAssembly: a library and a UCI program for Node.js, and a Web Worker that speaks UCI",
  "license": "GPL-3.0-only",
  "main": "index.js",
  "types": "index.d.ts",
  "exports": {
    ".": { "types": "./index.d.ts", "import": "./index.mjs", "require": "./index.js" },
    "./*": "./*"
  },
  "bin": { "velloric": "bin/velloric.js" },
  "files": ["index.js", "index.mjs", "index.d.ts", "velloric.js", "velloric-threads.js", "velloric-threads.worker.js",
            "velloric-threads.wasm", "velloric-plain.js", "velloric-plain.wasm", "bin/velloric.js", "README.md", "LICENSE"],
  "engines": { "node": ">=16.4" },
  "keywords": ["chess", "chess-engine", "uci", "webassembly", "web-worker"]
}
JSON
(cd "$build" && npm pack ./package --silent >/dev/null)
echo "$build/velloric-$version.tgz"
