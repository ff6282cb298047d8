// The recently used notebook files: newest first, each path once, at most ten.

import { readStoredJson, writeStored } from '../storage/pageStorage';

export const recentFilesKey = 'quillsum.recentFiles.v1';
export const recentFilesLimit = 10;

function isPath(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

// A refused write keeps the list for this page load; the stored one stays as it was.
function store(list: readonly string[]): void {
  writeStored(recentFilesKey, JSON.stringify(list));
}

function cleaned(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const kept: string[] = [];
  for (const entry of value) {
    if (kept.length === recentFilesLimit) break;
    if (isPath(entry) && !kept.includes(entry)) kept.push(entry);
  }
  return kept;
}

export function loadRecentFiles(): string[] {
  const read = readStoredJson(recentFilesKey);
  if (!read.found || !read.parsed) return [];
  const list = cleaned(read.value);
  if (list.length === 0 && read.value !== null) store([]);
  return list;
}

export function addRecentFile(list: readonly string[], path: unknown): readonly string[] {
  if (!isPath(path)) return list;
  const next = [path, ...list.filter((entry) => entry !== path)].slice(0, recentFilesLimit);
  store(next);
  return next;
}

export function removeRecentFile(list: readonly string[], path: string): readonly string[] {
  const next = list.filter((entry) => entry !== path);
  store(next);
  return next;
}
