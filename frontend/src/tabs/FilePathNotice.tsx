export const filePathNoticeMs = 6000;

/** The path of a tab's file, shown between the error box and the editor. */
export function FilePathNotice({ path }: { path: string }) {
  return (
    <div className="notebookFilePathNotice" role="status" aria-live="polite">
      <span className="notebookFilePathNoticeLabel">Path:</span> <code className="notebookFilePathNoticeCode">{path}</code>
    </div>
  );
}
