import { useEffect, useRef, useState } from 'react';
import { useModalDialog } from './useModalDialog';
import { usePage, usePageDispatch } from './pageContext';
import { productSiteAddress } from './productSite';

async function applicationVersion(): Promise<string> {
  const { getVersion } = await import('@zenvel/app');
  return getVersion();
}

/** The product's name, icon, version and web site; open while the page's state says so. */
export function AboutDialog() {
  const open = usePage().dialogs.about;
  const dispatch = usePageDispatch();
  const dialogRef = useModalDialog(open, () => dispatch({ type: 'closeDialog', dialog: 'about' }));
  // Kept between openings: a second opening shows the last version until the new answer.
  const [version, setVersion] = useState('…');
  const openingRef = useRef(0);

  useEffect(() => {
    // Each opening and each closing starts a new period; an answer counts only in its own.
    openingRef.current += 1;
    if (!open) return;
    const opening = openingRef.current;
    applicationVersion().then(
      (answer) => {
        if (openingRef.current === opening) setVersion(answer);
      },
      () => {
        if (openingRef.current === opening) setVersion('—');
      },
    );
  }, [open]);

  return (
    <dialog className="aboutDialog" ref={dialogRef} aria-labelledby="aboutDialogTitle">
      <div className="aboutDialogBody">
        <h2 className="aboutDialogTitle" id="aboutDialogTitle">
          Quillsum
        </h2>
        <img className="aboutDialogIcon" src="/icon.ico" alt="Quillsum" />
        <p className="aboutDialogVersion">Version {version}</p>
        <p className="aboutDialogLead">
          <a className="aboutDialogLink" href={productSiteAddress} target="_blank" rel="noreferrer">
            {productSiteAddress}
          </a>
        </p>
        <div className="aboutDialogActions">
          <button type="button" className="aboutDialogBtn aboutDialogBtn--primary" onClick={() => dialogRef.current?.close()}>
            Close
          </button>
        </div>
      </div>
    </dialog>
  );
}
