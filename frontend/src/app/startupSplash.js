// The start-up splash. The build inlines this file into the entry page right after the splash
// element, so it runs before the entry module: it plays one short clip once per installation
// and publishes a promise that settles when the splash has faded out (the sign-in gate waits for
// it). Plain script on purpose: nothing may load before it, and it must never throw.
(function (win, doc) {
  "use strict";
  var SEEN_KEY = "zuvi:startup-splash-seen";
  var LAST_VIDEO_KEY = "zuvi:last-startup-video";
  var VIDEOS = [1, 2, 3, 4, 5, 6, 7].map(function (n) {
    return "/startup/startup-" + n + ".mp4";
  });
  var LIMIT_MS = 10000;
  var FADE_OUT_MS = 650;
  var AUDIO_FADE_SECONDS = 1.4;

  function read(key) {
    try {
      return win.localStorage.getItem(key);
    } catch (error) {
      return null;
    }
  }

  function write(key, value) {
    try {
      win.localStorage.setItem(key, value);
    } catch (error) {
      // Not remembered; the splash simply shows again next time.
    }
  }

  function randomIndex(count) {
    try {
      var source = win.crypto;
      if (source && typeof source.getRandomValues === "function") {
        var value = new Uint32Array(1);
        source.getRandomValues(value);
        return value[0] % count;
      }
    } catch (error) {
      // Fall through to the pseudo-random index.
    }
    return Math.floor(Math.random() * count);
  }

  function chooseVideo() {
    var last = read(LAST_VIDEO_KEY) || "";
    var candidates = VIDEOS.filter(function (video) {
      return video !== last;
    });
    if (candidates.length === 0) candidates = VIDEOS;
    var choice = candidates[randomIndex(candidates.length)] || VIDEOS[0];
    write(LAST_VIDEO_KEY, choice);
    return choice;
  }

  win.ICONS_BASE_URI = "";
  var splash = doc.getElementById("zuvi-preload-splash");

  if (read(SEEN_KEY) === "1") {
    if (splash) splash.remove();
    win.__ZUVI_STARTUP_VIDEO_SKIPPED__ = true;
    win.__ZUVI_STARTUP_VIDEO_PROMISE__ = Promise.resolve();
    return;
  }

  var source = chooseVideo();
  win.__ZUVI_STARTUP_VIDEO_SKIPPED__ = false;
  win.__ZUVI_STARTUP_VIDEO_SRC__ = source;

  win.__ZUVI_STARTUP_VIDEO_PROMISE__ = new Promise(function (resolve) {
    var video = doc.getElementById("zuvi-preload-video");
    var loading = doc.getElementById("zuvi-preload-loading");
    var finished = false;
    var frame = 0;
    var limit = 0;
    var retriedFromMemory = false;
    var memoryUrl = "";

    function stopAudioFade() {
      if (frame) win.cancelAnimationFrame(frame);
      frame = 0;
    }

    // Once faded out, the clip's media player (its decoders and buffered frames) is let go at
    // once: an element that keeps its source holds the player until it is collected, which a
    // quiet page may not do for a long time.
    function releaseMedia() {
      if (!video) return;
      try {
        video.pause();
        video.removeAttribute("src");
        video.load();
      } catch (error) {
        // Nothing more to release.
      }
    }

    function finish() {
      if (finished) return;
      finished = true;
      win.clearTimeout(limit);
      stopAudioFade();
      if (video) {
        try {
          video.volume = 0;
        } catch (error) {
          // A video without volume control has nothing to silence.
        }
      }
      write(SEEN_KEY, "1");
      if (splash) splash.classList.add("is-exiting");
      win.setTimeout(function () {
        releaseMedia();
        if (memoryUrl) win.URL.revokeObjectURL(memoryUrl);
        resolve();
      }, FADE_OUT_MS);
    }

    limit = win.setTimeout(finish, LIMIT_MS);
    if (!video) {
      finish();
      return;
    }

    // Full volume until the last stretch, then down to silence as the clip ends.
    function fadeAudio() {
      frame = 0;
      if (finished || video.paused || video.ended) return;
      var duration = video.duration;
      if (!video.muted && isFinite(duration) && duration > 0) {
        var remaining = duration - video.currentTime;
        video.volume = remaining >= AUDIO_FADE_SECONDS ? 1 : Math.min(1, Math.max(0, remaining / AUDIO_FADE_SECONDS));
      }
      frame = win.requestAnimationFrame(fadeAudio);
    }

    video.addEventListener(
      "loadeddata",
      function () {
        video.classList.add("is-ready");
        if (loading) loading.remove();
      },
      { once: true },
    );
    video.addEventListener("ended", finish);
    video.addEventListener("playing", function () {
      if (!frame && !finished) frame = win.requestAnimationFrame(fadeAudio);
    });

    function play() {
      try {
        return Promise.resolve(video.play());
      } catch (error) {
        return Promise.reject(error);
      }
    }

    // Autoplay with sound may be refused; a muted clip is allowed almost everywhere. A play()
    // refused because the source failed is left to the error handler below.
    function startPlayback() {
      play().catch(function () {
        if (finished || video.error) return;
        video.muted = true;
        return play().catch(function () {
          if (!video.error) finish();
        });
      });
    }

    // Some media stacks cannot stream from the app's own URL scheme (WebKitGTK hands such URLs
    // to GStreamer, which knows no source for them). The page itself can still fetch the clip,
    // so a source that fails is tried once more from memory; a second failure ends the splash.
    video.addEventListener("error", function () {
      if (finished) return;
      var canRetry = !retriedFromMemory && typeof win.fetch === "function" && win.URL && typeof win.URL.createObjectURL === "function";
      if (!canRetry) {
        finish();
        return;
      }
      retriedFromMemory = true;
      win
        .fetch(source)
        .then(function (response) {
          if (!response.ok) throw new Error("startup clip " + response.status);
          return response.blob();
        })
        .then(function (blob) {
          if (finished) return;
          memoryUrl = win.URL.createObjectURL(blob);
          video.src = memoryUrl;
          startPlayback();
        })
        .catch(finish);
    });

    video.src = source;
    startPlayback();
  });
})(window, document);
