// Opening the session of a timer run: leave a full-screen preview first, then show the session.
export function openRunSession(navigate: (path: string) => void, sessionId: string): void {
  window.dispatchEvent(new CustomEvent("zuvi:exit-preview-fullscreen"));
  navigate(`/session/${sessionId}`);
}
