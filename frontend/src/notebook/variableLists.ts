// The lines' lists of names as the page's reply carries them: every name once,
// in the lists' order, and the changes from each line's list to the next.
// A line's list is made the first time it is read, and lines whose lists are
// equal share one array (nothing on the page changes it).

export class VariableLists {
  readonly #names: readonly string[];
  readonly #changes: readonly number[];
  // Per change: the line it starts at, and its place in #changes.
  readonly #lines: number[] = [];
  readonly #starts: number[] = [];
  readonly #made = new Map<number, string[]>();

  /** Null when the changes are not what the host writes: line index, count, ranks, in line order. */
  static read(names: unknown, changes: unknown): VariableLists | null {
    if (!Array.isArray(names) || !Array.isArray(changes)) return null;
    if (!names.every((name) => typeof name === 'string')) return null;
    const lists = new VariableLists(names as string[], changes as number[]);
    return lists.#index() ? lists : null;
  }

  private constructor(names: readonly string[], changes: readonly number[]) {
    this.#names = names;
    this.#changes = changes;
  }

  #index(): boolean {
    const changes = this.#changes;
    const last = this.#names.length;
    let previousLine = -1;
    for (let at = 0; at < changes.length; ) {
      const line = changes[at];
      const count = changes[at + 1];
      if (!Number.isInteger(line) || line! <= previousLine || !Number.isInteger(count) || count! < 1) return false;
      if (at + 2 + count! > changes.length) return false;
      for (let i = at + 2; i < at + 2 + count!; i++) {
        const rank = changes[i]!;
        if (!Number.isInteger(rank) || rank >= last || rank < -last) return false;
      }
      this.#lines.push(line!);
      this.#starts.push(at);
      previousLine = line!;
      at += 2 + count!;
    }
    return true;
  }

  /** The list of the line at the index. */
  at(lineIndex: number): string[] {
    // The last change at or before the line.
    let low = 0;
    let high = this.#lines.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (this.#lines[middle]! <= lineIndex) low = middle + 1;
      else high = middle;
    }
    const applied = low;
    let list = this.#made.get(applied);
    if (list === undefined) {
      list = this.#make(applied);
      this.#made.set(applied, list);
    }
    return list;
  }

  #make(applied: number): string[] {
    const held = new Uint8Array(this.#names.length);
    const changes = this.#changes;
    const end = applied < this.#starts.length ? this.#starts[applied]! : changes.length;
    for (let at = 0; at < end; ) {
      const count = changes[at + 1]!;
      for (let i = at + 2; i < at + 2 + count; i++) {
        const rank = changes[i]!;
        if (rank >= 0) held[rank] = 1;
        else held[-1 - rank] = 0;
      }
      at += 2 + count;
    }
    const list: string[] = [];
    for (let rank = 0; rank < held.length; rank++) if (held[rank] === 1) list.push(this.#names[rank]!);
    return list;
  }
}
