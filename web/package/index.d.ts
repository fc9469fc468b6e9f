// The library of require('velloric') and import 'velloric' (Node.js).
import { EventEmitter } from 'events';

export interface Score { cp?: number; mate?: number; bound?: 'lower' | 'upper'; }

export interface Info {
  depth?: number; seldepth?: number; multipv?: number; score?: Score; wdl?: [number, number, number];
  nodes?: number; nps?: number; hashfull?: number; tbhits?: number; time?: number;
  pv?: string[]; string?: string; [key: string]: unknown;
}

export interface SearchResult { bestmove: string; ponder: string | null; info: Info | null; lines: string[]; }

export interface SearchOptions { position?: string; go: string; onInfo?: (info: Info) => void; }

export declare class Engine extends EventEmitter {
  status: number | string | null | undefined;
  send(line: string): void;
  waitFor(match: (line: string) => boolean): Promise<string>;
  ready(): Promise<string>;
  setOptions(options: Record<string, string | number | boolean>): Promise<string>;
  search(options: SearchOptions): Promise<SearchResult>;
  stop(): void;
  quit(): Promise<number | string | null>;
  on(event: 'line', listener: (line: string) => void): this;
  on(event: 'exit', listener: (status: number | string | null) => void): this;
}

export declare function startEngine(options?: { program?: 'threads' | 'plain' }): Engine;
export declare function parseInfo(line: string): Info | null;
