// The page's own warnings: the host's message dialog inside the host, the
// browser's alert in browser mode. A warning comes unasked, often on a keystroke.

export function tellWarning(inHost: boolean, text: string, title: string): void {
  if (!inHost) {
    window.alert(text);
    return;
  }
  void import('@zenvel/dialog')
    .then(({ message }) => message(text, { title, kind: 'warning', unprompted: true }))
    .catch((failure) => console.error(`${title}:`, failure));
}
