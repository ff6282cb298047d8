import { useCallback, useRef, useState } from 'react';

/**
 * A reducer's state, applied when an action is dispatched rather than at the
 * next render: `latest` gives the state with every action so far, so a key
 * handled right after a keystroke, or an answer that arrives after a dialog,
 * acts on what the user sees and not on the last rendered state.
 */
export function useStateOwner<S, A>(
  reducer: (state: S, action: A) => S,
  initial: () => S,
): [state: S, dispatch: (action: A) => void, latest: () => S] {
  const [state, setState] = useState(initial);
  const latestRef = useRef(state);
  const dispatch = useCallback(
    (action: A) => {
      const next = reducer(latestRef.current, action);
      if (next === latestRef.current) return;
      latestRef.current = next;
      setState(next);
    },
    [reducer],
  );
  const latest = useCallback(() => latestRef.current, []);
  return [state, dispatch, latest];
}
