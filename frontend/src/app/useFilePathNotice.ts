import { useEffect } from 'react';
import { filePathNoticeMs } from '../tabs/FilePathNotice';
import type { PageOwner } from './pageOwner';

/** The file-path notice goes 6 seconds after it last showed a different path. */
export function useFilePathNotice(path: string | null, { dispatch }: PageOwner): void {
  useEffect(() => {
    if (path === null) return;
    const timer = window.setTimeout(() => dispatch({ type: 'filePathNotice', path: null }), filePathNoticeMs);
    return () => window.clearTimeout(timer);
  }, [dispatch, path]);
}
