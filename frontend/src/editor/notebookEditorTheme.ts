import { EditorView } from '@codemirror/view';

const monospace = 'ui-monospace, SF Mono, Menlo, Monaco, monospace';
const systemFont = 'system-ui, -apple-system, Segoe UI, Roboto, sans-serif';

const panelField = {
  flex: '1 1 11rem',
  minWidth: '9rem',
  maxWidth: '100%',
  padding: '7px 10px',
  borderRadius: '6px',
  border: '1px solid var(--color-border)',
  backgroundColor: 'var(--color-surface)',
  color: 'var(--color-text)',
  outline: 'none',
  margin: '0',
  '&:focus-visible': {
    borderColor: 'var(--color-accent)',
    boxShadow: '0 0 0 3px var(--color-accent-hover)',
  },
};

const panelButton = {
  backgroundImage: 'none',
  backgroundColor: 'var(--color-surface)',
  border: '1px solid var(--color-border)',
  borderRadius: '6px',
  fontSize: '12px',
  fontWeight: '500',
  padding: '6px 11px',
  margin: '0',
  color: 'var(--color-text)',
  '&:hover': {
    backgroundColor: 'var(--color-accent-hover)',
    borderColor: 'var(--color-accent)',
  },
};

const panelLabel = {
  display: 'inline-flex',
  alignItems: 'center',
  gap: '6px',
  fontSize: '12px',
  fontWeight: '500',
  color: 'var(--color-text-muted)',
  whiteSpace: 'nowrap',
  margin: '0',
};

const panelCheckbox = {
  width: '15px',
  height: '15px',
  margin: '0',
  accentColor: 'var(--color-accent)',
};

const panelClose = {
  position: 'absolute',
  top: '8px',
  right: '8px',
  width: '32px',
  height: '32px',
  border: 'none',
  borderRadius: '6px',
  backgroundColor: 'transparent',
  color: 'var(--color-text-muted)',
  fontSize: '18px',
  padding: '0',
  margin: '0',
  cursor: 'pointer',
  '&:hover': {
    backgroundColor: 'var(--color-accent-hover)',
    color: 'var(--color-text)',
  },
};

const panelLayout = {
  position: 'relative',
  display: 'flex',
  flexWrap: 'wrap',
  alignItems: 'center',
  rowGap: '8px',
  columnGap: '10px',
  padding: '10px 40px 12px 12px',
  fontFamily: systemFont,
  fontSize: '13px',
  lineHeight: '1.4',
};

const panelControls = {
  '& input[type=text], & .cm-textfield': panelField,
  '& button.cm-button, & button:not([name=close]):not(.cm-dialog-close)': panelButton,
  '& label': panelLabel,
  '& input[type=checkbox]': panelCheckbox,
};

// Declared light in both schemes: every colour comes from the page's custom
// properties, so the class `dark` on the root recolours the editor in place.
export const notebookEditorTheme = EditorView.theme(
  {
    '&': {
      backgroundColor: 'var(--cm-editor-bg)',
    },
    '.cm-scroller': {
      fontFamily: monospace,
      fontSize: 'var(--notebook-mono-size)',
      lineHeight: 'var(--notebook-line-box-height)',
    },
    '.cm-content': {
      padding: 'var(--notebook-content-pad-y) 0',
      caretColor: 'var(--cm-caret)',
      userSelect: 'text',
    },
    '.cm-line': {
      userSelect: 'text',
    },
    '.cm-gutters': {
      backgroundColor: 'transparent',
      color: 'var(--cm-gutter-fg)',
      border: 'none',
      borderRight: '1px solid var(--cm-gutter-border)',
    },
    '.cm-lineNumbers': {
      backgroundColor: 'var(--cm-lineno-bg)',
      color: 'var(--cm-lineno-fg)',
    },
    '.cm-lineNumbers .cm-gutterElement': {
      paddingLeft: 'var(--notebook-gutter-pad-left)',
      paddingRight: 'var(--notebook-gutter-pad-right)',
      minWidth: 'var(--notebook-lineno-width)',
    },
    '.cm-activeLine': {
      backgroundColor: 'var(--cm-active-line)',
    },
    '.cm-activeLineGutter': {
      backgroundColor: 'var(--cm-active-gutter)',
    },
    '.cm-panels': {
      backgroundColor: 'var(--color-surface-pane)',
      color: 'var(--color-text)',
      boxShadow: '0 -1px 0 var(--color-border), 0 -4px 14px rgba(15, 23, 42, 0.06)',
    },
    '.cm-panels.cm-panels-bottom': {
      borderTop: '1px solid var(--color-border)',
    },
    '.cm-panels.cm-panels-top': {
      borderBottom: '1px solid var(--color-border)',
      boxShadow: '0 1px 0 var(--color-border), 0 4px 14px rgba(15, 23, 42, 0.06)',
    },
    '.cm-panel.cm-search': {
      ...panelLayout,
      ...panelControls,
      '& br': { flexBasis: '100%', height: '0', content: '""' },
      '& [name=close]': panelClose,
    },
    '.cm-panel.cm-goto-line': {
      ...panelLayout,
      ...panelControls,
      '& form': {
        display: 'flex',
        flexWrap: 'wrap',
        alignItems: 'center',
        rowGap: '8px',
        columnGap: '10px',
      },
      '& .cm-dialog-close': panelClose,
    },
    '.cm-search-hit-count': {
      alignSelf: 'center',
      fontSize: '12px',
      fontWeight: '500',
      color: 'var(--color-text-muted)',
      fontVariantNumeric: 'tabular-nums',
      whiteSpace: 'nowrap',
      paddingRight: '4px',
    },
    '.cm-searchMatch': {
      backgroundColor: 'color-mix(in srgb, var(--color-accent) 22%, transparent)',
    },
    '.cm-searchMatch.cm-searchMatch-selected': {
      backgroundColor: 'color-mix(in srgb, var(--color-accent) 42%, transparent)',
    },
    '.cm-tooltip.cm-tooltip-autocomplete': {
      backgroundColor: 'var(--color-surface)',
      color: 'var(--color-text)',
      border: '1px solid var(--color-border)',
      borderRadius: '10px',
      boxShadow:
        '0 12px 40px color-mix(in srgb, var(--color-text) 12%, transparent), ' +
        '0 4px 12px color-mix(in srgb, var(--color-text) 8%, transparent)',
      overflow: 'hidden',
      zIndex: '200',
      '& > ul': {
        fontFamily: 'ui-monospace, SF Mono, Menlo, Monaco, Consolas, monospace',
        fontSize: '12px',
        lineHeight: '1.35',
        whiteSpace: 'nowrap',
        padding: '6px 0',
        minWidth: '12rem',
        maxWidth: 'min(22rem, 92vw)',
        maxHeight: 'min(14rem, 42vh)',
        overflowY: 'auto',
        scrollbarWidth: 'thin',
      },
      '& > ul > li': {
        display: 'flex',
        alignItems: 'center',
        gap: '8px',
        padding: '5px 10px 5px 8px',
        margin: '0 6px',
        borderRadius: '6px',
        overflow: 'hidden',
        textOverflow: 'ellipsis',
        lineHeight: '1.35',
      },
      '& > ul > completion-section': {
        padding: '10px 14px 4px',
        fontFamily: systemFont,
        fontSize: '10px',
        fontWeight: '600',
        letterSpacing: '0.06em',
        textTransform: 'uppercase',
        color: 'var(--color-text-muted)',
        border: 'none',
        opacity: '1',
      },
    },
    '.cm-tooltip-autocomplete ul li[aria-selected]': {
      background: 'var(--color-accent-hover)',
      color: 'var(--color-text)',
    },
    '.cm-tooltip-autocomplete-disabled ul li[aria-selected]': {
      background: 'color-mix(in srgb, var(--color-text-muted) 25%, transparent)',
    },
    '.cm-completionMatchedText': {
      fontWeight: '600',
      color: 'var(--color-accent)',
      textDecoration: 'none',
    },
    '.cm-completionDetail': {
      marginLeft: 'auto',
      fontSize: '10px',
      fontWeight: '500',
      fontStyle: 'normal',
      color: 'var(--color-text-muted)',
    },
    '.cm-completionIcon': {
      fontSize: '11px',
      width: '1.1em',
      padding: '0',
      display: 'inline-flex',
      alignItems: 'center',
      justifyContent: 'center',
      opacity: '1',
    },
    '.cm-completionIcon-variable:after': {
      content: '""',
      width: '7px',
      height: '7px',
      borderRadius: '50%',
      backgroundColor: 'var(--syn-variable)',
    },
    '.cm-completionIcon-function:after': {
      content: '"ƒ"',
      fontSize: '12px',
      fontWeight: '600',
      color: 'var(--syn-keyword)',
    },
    '.cm-completionIcon-constant:after': {
      content: '""',
      width: '6px',
      height: '6px',
      borderRadius: '2px',
      backgroundColor: 'var(--syn-number)',
    },
    '.cm-completionIcon-notebook:after': {
      content: '""',
      width: '8px',
      height: '5px',
      border: '2px solid var(--color-accent)',
      borderTop: 'none',
      boxSizing: 'border-box',
    },
    '.cm-completionLabel': {
      flex: '1 1 auto',
      overflow: 'hidden',
      textOverflow: 'ellipsis',
    },
    '.cm-completionListIncompleteTop:before, .cm-completionListIncompleteBottom:after': {
      fontSize: '11px',
      opacity: '.45',
    },
  },
  { dark: false },
);

// The scroller's one overflow rule, above every other: its own horizontal bar
// never shows, since the page's bar below the editor scrolls long lines.
export const scrollerOverflowRule = EditorView.theme({
  '.cm-scroller': { overflowX: 'hidden', overflowY: 'auto' },
});
