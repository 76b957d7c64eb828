// Navigation for cards that may render outside the router (the test bed): null there.
import { useNavigate } from "@solidjs/router";

export function useOptionalNavigate(): ((path: string) => void) | null {
  try {
    const navigate = useNavigate();
    return (path) => navigate(path);
  } catch {
    return null;
  }
}
