// The line ends a notebook file is written with. The editor and the engine
// only ever see "\n"; a file read with "\r\n" ends is written back with them.

/** The line ends of a file: "\n" (lf) or "\r\n" (crlf). */
export type LineBreak = 'lf' | 'crlf';

/** The ends a text has most of; a tie, or a text without line ends, gives lf. Lone "\r"s do not count. */
export function prevailingLineBreak(text: string): LineBreak {
  let crlf = 0;
  let lf = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
    if (at > 0 && text.charCodeAt(at - 1) === 13) {
      crlf += 1;
    } else {
      lf += 1;
    }
  }
  return crlf > lf ? 'crlf' : 'lf';
}

/** The text as a file with these line ends holds it; the text has "\n" line breaks, as the editor gives them. */
export function withFileLineBreaks(text: string, lineBreak: LineBreak): string {
  return lineBreak === 'crlf' ? text.replace(/\r?\n/g, '\r\n') : text;
}
