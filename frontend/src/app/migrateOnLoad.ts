// Imported first by the entry module, so the renamed keys are in place before any other module
// reads local storage while it is evaluated.
import { migrateLegacyStorage, windowLocalStorage } from "./legacyStorage";

migrateLegacyStorage(windowLocalStorage());
