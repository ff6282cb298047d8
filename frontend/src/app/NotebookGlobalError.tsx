export function NotebookGlobalError({ text }: { text: string }) {
  return (
    <div className="notebookGlobalError" role="alert">
      <pre className="notebookGlobalErrorPre">{text}</pre>
    </div>
  );
}
