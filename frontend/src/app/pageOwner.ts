import type { PageAction, PageState } from './pageState';

/** What a command needs of the page's state owner: its dispatch, and the state with every action so far. */
export interface PageOwner {
  dispatch: (action: PageAction) => void;
  latest: () => PageState;
}
