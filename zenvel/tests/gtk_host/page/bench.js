// Round trips of an echo command over both transports, and the first-frame time.
(async function () {
  const internals = window.__ZENVEL_INTERNALS__;
  const handler = window.webkit.messageHandlers.zenvel;
  const report = (line) => internals.invoke('plugin:testhost|report', { line });

  while (window.firstFrameAt === undefined) await new Promise((resolve) => setTimeout(resolve, 5));
  await report('first_frame_epoch_ms ' + window.firstFrameAt);
  if (location.search === '?first-frame') return internals.invoke('plugin:testhost|quit');

  const line = 'price = 12.50 # a "quoted" note\n';
  const documentOf = (bytes) => line.repeat(Math.ceil(bytes / line.length)).slice(0, bytes);

  const viaMessage = async (text) => JSON.parse(await handler.postMessage(text));
  const viaFetch = async (text) => {
    const response = await fetch('zenvel://localhost/.zenvel/invoke', { method: 'POST', body: text });
    return JSON.parse(await response.text());
  };

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };

  for (const [label, bytes] of [['1KB', 1024], ['100KB', 100 * 1024], ['2MB', 2 * 1024 * 1024]]) {
    const args = { document: documentOf(bytes) };
    const text = JSON.stringify({ cmd: 'echo', payload: args });
    const sinkText = JSON.stringify({ cmd: 'sink', payload: args });
    const runs = bytes > 1024 * 1024 ? 30 : 200;
    {
      const times = [];
      for (let i = 0; i < runs; i++) {
        const start = performance.now();
        JSON.parse(JSON.stringify({ ok: args }));
        times.push(performance.now() - start);
      }
      await report(`page_json_only ${label} median_ms ${median(times).toFixed(3)}`);
    }
    for (const [name, send] of [
      ['message', () => viaMessage(text)],
      ['fetch', () => viaFetch(text)],
      ['invoke', () => internals.invoke('echo', args).then((ok) => ({ ok }))],
      ['message_request_only', () => viaMessage(sinkText).then(() => ({ ok: args }))],
    ]) {
      for (let i = 0; i < 3; i++) await send();
      const times = [];
      for (let i = 0; i < runs; i++) {
        const start = performance.now();
        const answer = await send();
        times.push(performance.now() - start);
        if (!answer.ok || answer.ok.document.length !== bytes) throw new Error('bad echo over ' + name);
      }
      await report(`round_trip ${name} ${label} median_ms ${median(times).toFixed(3)} min_ms ${Math.min(...times).toFixed(3)}`);
    }
  }
  await report('done');
  await internals.invoke('plugin:testhost|quit');
})().catch((e) => window.__ZENVEL_INTERNALS__.invoke('plugin:testhost|report', { line: 'error ' + e }));
