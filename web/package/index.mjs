// The library for an ESM import: the same functions as require('velloric').
import velloric from './index.js';

export const { startEngine, parseInfo, Engine } = velloric;
export default velloric;
