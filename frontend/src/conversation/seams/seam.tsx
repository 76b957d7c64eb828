// The seam machinery lives in the foundation, where every page can build on it; this module keeps
// the conversation's own imports short.
export * from "../../foundation/seams/seam";
