// @vitest-environment jsdom
import { render, screen } from "@solidjs/testing-library";
import { describe, expect, it } from "vitest";
import { App } from "../../src/App";

describe("App", () => {
  it("renders the home route", () => {
    render(() => <App />);
    expect(screen.getByTestId("home")).toHaveTextContent("Zuvi");
  });
});
