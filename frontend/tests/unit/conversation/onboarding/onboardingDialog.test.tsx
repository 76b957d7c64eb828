// @vitest-environment jsdom
// The onboarding dialog in a DOM over the settings store: it stays closed once answered, reopens
// with the stored answers, keeps every answer when saving fails, and refuses a choice no account
// can hold.
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { homeState } from "../../../../src/conversation/home/windowHomeState";
import { OnboardingOverlay } from "../../../../src/conversation/onboarding/OnboardingOverlay";
import { closeOnboarding, onboardingOpen, openOnboarding, showOnboardingIfNeeded } from "../../../../src/conversation/onboarding/onboardingState";
import { useSettingsEngine, type SettingsEngine } from "../../../../src/foundation/settings/engine";
import { resetSettingsStoreForTests } from "../../../../src/foundation/settings/store";
import { FakeSettingsEngine } from "../../support/fakeEngine";

let engine: FakeSettingsEngine;
let previous: SettingsEngine;

beforeEach(() => {
  resetSettingsStoreForTests();
  engine = new FakeSettingsEngine();
  engine.settings = { persona: { onboarded: "1", role: "dev_pro", industry: "金融" } };
  previous = useSettingsEngine(engine);
});

afterEach(() => {
  cleanup();
  closeOnboarding();
  vi.restoreAllMocks();
  useSettingsEngine(previous);
});

describe("onboarding dialog", () => {
  it("stays closed once answered, and reopens with the stored role and industry", async () => {
    await showOnboardingIfNeeded();
    expect(onboardingOpen()).toBe(false);
    render(() => <OnboardingOverlay />);
    openOnboarding();
    expect((await screen.findByTestId("onboarding-role-dev_pro")).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByTestId("onboarding-role-dev_pro"));
    expect((screen.getByTestId("onboarding-industry") as HTMLInputElement).value).toBe("金融");
  });

  it("keeps every answer after a failed save, and shows the account refusal", async () => {
    vi.spyOn(homeState, "captureJourneyChoiceTarget").mockResolvedValue({ owner: "u1", identityRevision: 1 });
    vi.spyOn(homeState, "identityRevision").mockReturnValue(1);
    vi.spyOn(homeState, "setJourneyChoice").mockReturnValue(false);
    await showOnboardingIfNeeded();
    render(() => <OnboardingOverlay />);
    openOnboarding();
    fireEvent.click(await screen.findByTestId("onboarding-role-ai_explorer"));
    fireEvent.click(screen.getByTestId("onboarding-chip-design"));
    fireEvent.click(screen.getByTestId("onboarding-continue"));
    engine.failPut = true;
    fireEvent.click(screen.getByTestId("onboarding-guide-understand"));
    expect(await screen.findByTestId("onboarding-error")).toHaveTextContent("暂时没能保存，请稍后重试。你的选择还在这里。");
    expect(screen.getByTestId("onboarding-dialog").dataset.step).toBe("3");
    fireEvent.click(screen.getByTestId("onboarding-back"));
    expect((screen.getByTestId("onboarding-industry") as HTMLInputElement).value).toBe("设计");

    engine.failPut = false;
    fireEvent.click(screen.getByTestId("onboarding-continue"));
    fireEvent.click(screen.getByTestId("onboarding-guide-master"));
    expect(await screen.findByText("暂时无法保存当前账号的选择，请确认登录账号后重试。")).toBeTruthy();
    expect(engine.puts.at(-1)).toMatchObject({ persona: { role: "ai_explorer", roleCustom: "", industry: "设计", onboarded: "1" } });
    expect(onboardingOpen()).toBe(true);
  });

  it("refuses the choice, writing nothing, when another account signed in before step 3", async () => {
    const identity = vi.spyOn(homeState, "identityRevision").mockReturnValue(1);
    vi.spyOn(homeState, "captureJourneyChoiceTarget").mockImplementation(async () => ({ owner: "u2", identityRevision: identity() }));
    const choice = vi.spyOn(homeState, "setJourneyChoice").mockReturnValue(true);
    render(() => <OnboardingOverlay />);
    openOnboarding();
    fireEvent.click(await screen.findByTestId("onboarding-role-ai_explorer"));
    fireEvent.click(screen.getByTestId("onboarding-continue"));
    identity.mockReturnValue(2);
    const puts = engine.puts.length;
    fireEvent.click(screen.getByTestId("onboarding-guide-master"));
    expect(await screen.findByText("暂时无法保存当前账号的选择，请确认登录账号后重试。")).toBeTruthy();
    expect(engine.puts.length).toBe(puts);
    expect(choice).not.toHaveBeenCalled();
    // Once the user has checked the account, a retry is for the account signed in now.
    fireEvent.click(screen.getByTestId("onboarding-guide-master"));
    await vi.waitFor(() => expect(onboardingOpen()).toBe(false));
    expect(choice).toHaveBeenCalledWith("master", { owner: "u2", identityRevision: 2 });
  });
});
