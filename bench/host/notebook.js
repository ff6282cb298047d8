// Where the time of one evaluate_notebook call goes, for generated notebooks of
// a given size and number of names; every figure is a median over the runs.
import { readNotebookEvaluation } from '/reader.js';

const internals = window.__ZENVEL_INTERNALS__;
const handler = window.webkit.messageHandlers.zenvel;
const report = (line) => internals.invoke('plugin:testhost|report', { line });

// A budget-like mix, as the engine's own benchmark makes it: assignments,
// expressions with units, currencies and percentages, running names, comments,
// blank lines and a few errors. The first `names` assignments take every name
// once, so the notebook holds exactly that many variables.
function notebookOf(lines, names) {
  const base = ['rent', 'food', 'power', 'water', 'phone', 'fuel', 'bag', 'run', 'share', 'ratio', 'tax', 'gift',
    'trip', 'hotel', 'meal', 'fare', 'net', 'gross', 'bonus', 'fee', 'tip', 'loan', 'rate', 'spare'];
  const pool = Array.from({ length: names }, (_, i) => (i < base.length ? base[i] : 'v' + i));
  const kinds = ['$1450.00', '420.5 + 12%', '7.5kg + 800g', '12km in mi', '25% of 1200', '320 as % of 1450',
    'prev * 1.05', '12€ + 3€', 'sqrt(2) * pi', 'round(17.5%)', '5lb in kg', '(3 + 4) * 2 - 1 / 3'];
  let seed = 42;
  const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8);
  let assigned = 0;
  const out = [];
  for (let i = 0; i < lines; i++) {
    const pick = random() % 20;
    if (pick < 9) {
      const name = assigned < pool.length ? pool[assigned] : pool[random() % pool.length];
      assigned++;
      out.push(name + ' = ' + kinds[random() % kinds.length]);
    } else if (pick < 12) out.push(kinds[random() % kinds.length]);
    else if (pick === 12) out.push('sum');
    else if (pick === 13) out.push('average # of the block');
    else if (pick === 14) out.push('// notes for the next section');
    else if (pick === 15) out.push(pool[random() % Math.min(assigned, pool.length)] + ' + prev');
    else if (pick === 16) out.push(random() % 2 === 0 ? 'undefined_total + 1' : '2kg + $3');
    else out.push('');
  }
  return out.join('\n');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const time = async (action) => {
  const start = performance.now();
  const value = await action();
  return [performance.now() - start, value];
};
const viaMessage = (text) => handler.postMessage(text);
const viaFetch = async (text) => (await fetch('zenvel://localhost/.zenvel/invoke', { method: 'POST', body: text })).text();

// What the page reads of a reply: every line's number, kind and texts, and the
// names of one line, the cursor's, when completion asks.
function useResult(evaluation) {
  let seen = 0;
  for (const line of evaluation.lines) {
    seen += line.lineNumber + line.kind.type.length + (line.resultText ?? '').length + (line.message ?? '').length;
  }
  return seen + evaluation.lines.at(-1).availableVariables.length;
}

// A reply's values as the page reads them, lists included, for comparing two roads.
const valuesOf = (evaluation, lines) =>
  JSON.stringify(lines.map((i) => {
    const line = evaluation.lines[i];
    return [line.lineNumber, line.kind.type, line.resultText, line.message, line.availableVariables];
  }));

// The web process's memory, before and after three replies over one road, the
// last one held as the page holds it; run alone in a fresh host for each road.
async function memoryRun(road, lines, names) {
  const args = { document: notebookOf(lines, names), activeLineIndex: 0, resultFormat: format };
  const roads = {
    before: async () => JSON.parse(await viaMessage(JSON.stringify({ cmd: 'evaluate_notebook', payload: args }))).ok,
    after: () => internals.invokeText('evaluate_notebook', { ...args, compactReply: true }).then(readNotebookEvaluation),
    // The page's road of the earlier tree: invoke, which parsed the whole answer.
    invoke: () => internals.invoke('evaluate_notebook', args),
  };
  const start = await internals.invoke('web_process_memory');
  let held = null;
  let bytes = 0;
  for (let i = 0; i < 3; i++) {
    held = null;
    try {
      held = await roads[road]();
    } catch (failure) {
      await report(`  web process after three replies (${lines} lines, ${names} names; ${road}): no reply: ${failure}`);
      return;
    }
  }
  bytes = (await internals.invoke('bench_shares', road === 'after' ? { ...args, compactReply: true } : args)).reply_bytes;
  const label = { before: 'script message, JSON.parse whole', after: "invokeText, the page's reply and reader", invoke: 'invoke' }[road];
  // Soon after, the last reply's text still waits for the collector; later it is gone.
  for (const [wait, since] of [[2000, '2 s'], [8000, '10 s']]) {
    await new Promise((resolve) => setTimeout(resolve, wait));
    const end = await internals.invoke('web_process_memory');
    await report(`  web process ${since} after three replies (${lines} lines, ${names} names; ${label}): ` +
      `RSS ${mb(start.Rss)} -> ${mb(end.Rss)} MB (+${mb(end.Rss - start.Rss)} MB, ` +
      `${((end.Rss - start.Rss) / bytes).toFixed(2)}x the reply), PSS ${mb(start.Pss)} -> ${mb(end.Pss)} MB, ` +
      `holding ${held.lines.length} lines`);
  }
}

const format = { maximumFractionDigits: 2, roundingMode: 'halfEven', thousandSeparator: 'none', decimalSeparator: 'period' };
const query = new URLSearchParams(location.search);
const rows = (query.get('rows') ?? '1000x60,10000x60,10000x1019,10000x8000').split(',');
const mb = (bytes) => (bytes / 1e6).toFixed(1);
async function run() {
  if (query.has('memory')) {
    for (const row of rows) await memoryRun(query.get('memory'), ...row.split('x').map(Number));
    rows.length = 0;
  }

  for (const row of rows) {
    const [lines, names] = row.split('x').map(Number);
    const args = { document: notebookOf(lines, names), activeLineIndex: 0, resultFormat: format };
    // The page's road asks for its own reply; a host built from an earlier tree ignores the key.
    const pageArgs = { ...args, compactReply: true };
    const call = (cmd, payload = args) => JSON.stringify({ cmd, payload });
    const runs = lines * names > 1e6 ? 3 : lines > 1000 ? 7 : 21;
    const figures = {};
    const add = (key, value) => (figures[key] ??= []).push(value);
    let held = null;
    // The full reply may be past its bound: that road then has no figure.
    const full = async () => {
      const answer = JSON.parse(await viaMessage(call('evaluate_notebook')));
      if (!('ok' in answer)) figures.fullFailure = String(answer.err);
      return answer.ok;
    };
    // The road now first, then the road before: the full replies' garbage would
    // otherwise burden the page's road that follows each of them.
    let newAnswer = null;
    for (let run = 0; run < runs + 1; run++) {
      // The road now, where the host has it (a host built from an earlier tree may not).
      if (!internals.invokeText) break;
      const [newMs, answer] = await time(() => internals.invokeText('evaluate_notebook', pageArgs).then(readNotebookEvaluation, (e) => {
        figures.pageFailure = String(e);
        return null;
      }));
      newAnswer = answer;
      if (!newAnswer) break;
      const shares = await internals.invoke('bench_shares', pageArgs);
      const [requestMs] = await time(() => viaMessage(call('sink')));
      const [replayMs, text] = await time(() => viaMessage(JSON.stringify({ cmd: 'replay', payload: {} })));
      const handover = await internals.invoke('last_handover');
      const [fetchMs] = await time(() => viaFetch(JSON.stringify({ cmd: 'replay', payload: {} })));
      const [parseOldMs] = await time(() => JSON.parse(text).ok);
      const body = text.slice(6, -1);
      const [parseNewMs, read] = await time(() => readNotebookEvaluation(body));
      const [useMs] = await time(() => useResult(read));
      if (run === 0) {
        if (read.lines.length !== lines || newAnswer.lines.length !== lines) throw new Error('wrong line count on ' + row);
        figures.bytes = shares.reply_bytes;
        continue;
      }
      add('after', newMs);
      add('engine', shares.engine_ms);
      add('write', shares.write_ms);
      add('request', requestMs);
      add('handover', handover);
      add('webkit', replayMs - handover);
      add('fetch', fetchMs);
      add('parse_before', parseOldMs);
      add('parse_after', parseNewMs);
      add('use', useMs);
    }
    let oldAnswer = null;
    // Past this the full reply runs to hundreds of MB, and its few runs would outlast the bench.
    const fullRuns = lines * names > 2e7 ? 0 : runs + 1;
    if (fullRuns === 0) figures.fullFailure = 'not measured: the reply would take hundreds of MB';
    for (let run = 0; run < fullRuns; run++) {
      // The road before: the script message, and the whole answer parsed at once.
      const [oldMs, answer] = await time(full);
      oldAnswer = answer;
      if (!oldAnswer) break;
      if (run === 0) {
        // Every line where both roads fit a comparison; else a sample of lines.
        const sample = lines * names > 2e6
          ? [0, 1, 2, lines >> 1, lines - 2, lines - 1]
          : Array.from({ length: lines }, (_, i) => i);
        if (newAnswer && valuesOf(newAnswer, sample) !== valuesOf(oldAnswer, sample)) throw new Error('the roads disagree on ' + row);
        continue;
      }
      add('before', oldMs);
    }
    held = newAnswer ?? oldAnswer;
    if (!held) {
      await report(`== ${lines} lines, ${names} names: no results: ${figures.pageFailure ?? figures.fullFailure}`);
      continue;
    }
    figures.names = held.lines[lines - 1].availableVariables.length;
    const m = (key) => (figures[key] ? median(figures[key]).toFixed(1) : 'none');
    const before = figures.before ? `${m('before')} ms` : `no results (${figures.fullFailure})`;
    await report(`== ${lines} lines, ${figures.names} names: reply ${mb(figures.bytes)} MB, ${runs} runs`);
    await report(`  round trip: script message and JSON.parse whole ${before}, invokeText and the page's reader ${m('after')} ms`);
    await report(`  engine ${m('engine')}  reply writing ${m('write')}  host hand-over ${m('handover')}  ` +
      `WebKit into the page ${m('webkit')} (a replay over the script message less the hand-over; over a fetch ${m('fetch')})`);
    await report(`  call text to the host ${m('request')}  page parse: JSON.parse ${m('parse_before')}, the reader ${m('parse_after')}  page use ${m('use')}`);
    if (held.lines.length !== lines) throw new Error('lost the reply');
  }
  if (!query.has('memory') && !query.has('nobound')) {
    // Past the bound: 20,000 assignments of new names would make a reply of about 1.6 GB.
    const document = Array.from({ length: 20000 }, (_, i) => `v${i} = ${i}`).join('\n');
    const [ms, outcome] = await time(() => internals.invoke('evaluate_notebook', { document }).then(() => 'a reply', (e) => e));
    await report(`== past the bound: 20000 new names answer in ${ms.toFixed(1)} ms with: ${outcome}`);
    const [pageMs, pageOutcome] = await time(() =>
      internals.invoke('evaluate_notebook', { document, compactReply: true })
        .then((reply) => (reply.variableNames ? `the page's reply, ${reply.variableNames.length} names` : 'the full reply'), (e) => e));
    await report(`   the page's road: 20000 new names answer in ${pageMs.toFixed(1)} ms with: ${pageOutcome}`);
  }
  if (!query.has('memory')) await report('done');
}

// A bench that fails says why and ends, instead of leaving the host waiting.
await run().catch((failure) => report(`error: ${failure}`));
await internals.invoke('plugin:testhost|quit');
