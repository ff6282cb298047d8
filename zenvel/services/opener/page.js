// Links meant for a new browsing context (target "_blank", or clicked with
// Ctrl or Shift) open in the desktop's own handler instead of the web view.
(() => {
  const internals = window.__ZENVEL_INTERNALS__;
  if (!internals) return;
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  window.addEventListener('click', (event) => {
    if (event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target instanceof Element ? event.target : null;
    const link = target ? target.closest('a') : null;
    if (!(link instanceof HTMLAnchorElement) || !link.hasAttribute('href') || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, window.location.href);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    internals.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
  });
})();
