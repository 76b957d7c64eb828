// The seam through which the gateway reads the sign-in credentials. The sign-in client fills it
// when it loads; until then requests go without credentials.
export interface CloudAccessTokenInfo {
  accessToken: string;
  userId?: string;
  userName?: string;
}

export interface GatewayCredentials {
  accessToken(): string | null;
  desktopSessionToken(): string | null;
  cloudAccessToken(appId?: string): Promise<CloudAccessTokenInfo>;
  clearCloudAccessTokenCache(): void;
  /** Calls the listener with the new access token (or null) after every change. */
  onSessionChange(listener: (token: string | null) => void): () => void;
}

let installed: GatewayCredentials | null = null;

export function installGatewayCredentials(credentials: GatewayCredentials | null): void {
  installed = credentials;
}

export function gatewayCredentials(): GatewayCredentials | null {
  return installed;
}
