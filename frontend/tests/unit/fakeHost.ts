import type { NotebookEvaluation, LineResult } from '../../src/notebook/evaluation';

export interface SentRequest {
  cmd: string;
  args: { document: string; activeLineIndex: number; resultFormat: unknown };
  resolve: (reply: NotebookEvaluation) => void;
  reject: (failure: unknown) => void;
}

/** A reply the engine could give: one line result per line of the text. */
export function replyFor(document: string, tag = ''): NotebookEvaluation {
  const lines: LineResult[] = document === '' ? [] : document.split('\n').map((source, id) => ({
    id,
    lineNumber: id + 1,
    source,
    kind: { type: 'expression' },
    resultText: `${tag}${source.length}`,
    message: null,
    availableVariables: [],
  }));
  return { lines };
}

/** Installs a host whose invoke records every request and leaves its outcome to the test. */
export function installFakeHost(): SentRequest[] {
  const sent: SentRequest[] = [];
  window.isZenvel = true;
  window.__ZENVEL_INTERNALS__ = {
    invoke: (cmd, args) =>
      new Promise((resolve, reject) => {
        sent.push({ cmd, args: args as SentRequest['args'], resolve, reject });
      }),
    invokeText: (cmd, args) => window.__ZENVEL_INTERNALS__!.invoke(cmd, args).then((body) => JSON.stringify(body)),
    transformCallback: () => 0,
    unregisterCallback: () => {},
    runCallback: () => {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { windowLabel: 'main', label: 'main' } },
  };
  return sent;
}

export function removeFakeHost(): void {
  delete window.isZenvel;
  delete window.__ZENVEL_INTERNALS__;
}
