// alert and confirm as native dialogs. A native dialog cannot block the page,
// so confirm gives a promise of the answer instead of the answer itself.
(() => {
  const internals = window.__ZENVEL_INTERNALS__;
  if (!internals) return;
  const text = (message) => (message === undefined ? '' : String(message));
  window.alert = (message) => {
    internals.invoke('plugin:dialog|message', { message: text(message) }).catch(() => {});
  };
  window.confirm = (message) => internals.invoke('plugin:dialog|confirm', { message: text(message) });
})();
