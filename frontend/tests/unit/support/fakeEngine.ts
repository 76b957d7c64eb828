import type { SettingsEngine } from "../../../src/foundation/settings/engine";

/**
 * An engine that keeps the settings object like the real one: every answer arrives on a later
 * macrotask, so concurrent callers interleave as they do over HTTP.
 */
export class FakeSettingsEngine implements SettingsEngine {
  settings: Record<string, unknown> = {};
  themes: unknown = { themes: [] };
  puts: Array<Record<string, unknown>> = [];
  failGet = false;
  failPut = false;

  private later<T>(value: () => T): Promise<T> {
    return new Promise((resolve, reject) =>
      setTimeout(() => {
        try {
          resolve(value());
        } catch (error) {
          reject(error);
        }
      }, 1),
    );
  }

  getSettings(): Promise<unknown> {
    return this.later(() => {
      if (this.failGet) throw new Error("connect ECONNREFUSED");
      return JSON.parse(JSON.stringify(this.settings));
    });
  }

  putSettings(settings: Record<string, unknown>): Promise<unknown> {
    const sent = JSON.parse(JSON.stringify(settings));
    return this.later(() => {
      if (this.failPut) throw new Error("HTTP 500");
      this.puts.push(sent);
      this.settings = sent;
      return JSON.parse(JSON.stringify(sent));
    });
  }

  putToolGroupStyle(style: string): Promise<unknown> {
    return this.later(() => {
      this.settings = { ...this.settings, display: { ...(this.settings.display as object), toolGroupStyle: style } };
      return this.settings;
    });
  }

  listThemes(): Promise<unknown> {
    return this.later(() => this.themes);
  }
}
