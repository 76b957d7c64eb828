// The seams a popout window's page reaches: only the app host, which shows the active tab's app.
// Its owner's module fills it here as it does for the main window (the popout window does not
// load the main window's seam list, which would pull the whole workspace in).
import "./appHost";
