import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { loadSettings } from './settings/appSettings';
import { applyColorScheme } from './settings/colorScheme';
import './styles.css';

// Start-up benchmarks read when the entry script ran and when the page first rendered.
performance.mark('quillsum-script');

// Before the first render, so that the first paint already has the right scheme.
applyColorScheme(loadSettings().colorScheme);

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
