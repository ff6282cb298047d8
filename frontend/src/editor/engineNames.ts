// The engine's names and its rule for a name, as the build writes them from the
// engine's own tables; the rest of the page reads them from here.
import { nameDigitClass, nameStartClass } from './engineNames.generated';

export { builtinConstants, builtinFunctions, currencySigns, runningNames, units } from './engineNames.generated';

const nameCharacterClass = `[${nameStartClass}${nameDigitClass}]`;

/** One character that may start a name. */
export const nameStart = new RegExp(`[${nameStartClass}]`);
/** One character of a name. */
export const nameCharacter = new RegExp(nameCharacterClass);
/** A name at the start of the text. */
export const leadingName = new RegExp(`^[${nameStartClass}]${nameCharacterClass}*`);
/** A text that is one whole name. */
export const wholeName = new RegExp(`${leadingName.source}$`);
