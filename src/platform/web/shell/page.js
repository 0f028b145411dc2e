// The page around the game: where its WebAssembly is, the sound that browsers
// start only after a tap, full screen and landscape on a phone held upright,
// and the service worker that keeps the game for offline play.
'use strict';
(function() {
  var wasm = document.currentScript.dataset.wasm;
  window.Module = {
    canvas: document.getElementById('canvas'),
    locateFile: function(path) { return path.endsWith('.wasm') ? wasm : path; },
    print: function(t) { console.log(t); },
    printErr: function(t) { console.warn(t); },
  };

  // Browsers keep an audio context suspended until the player touches the page.
  var contexts = [];
  var Original = window.AudioContext || window.webkitAudioContext;
  if (Original) {
    var Tracked = function(options) {
      var c = new Original(options);
      contexts.push(c);
      return c;
    };
    Tracked.prototype = Original.prototype;
    window.AudioContext = window.webkitAudioContext = Tracked;
  }
  function resumeAudio() {
    contexts.forEach(function(c) { if (c.state === 'suspended') c.resume().catch(function() {}); });
  }

  var asked = false;
  function firstTap() {
    resumeAudio();
    if (asked) return;
    asked = true;
    // The play is landscape: a phone held upright is asked for full screen,
    // where the browser lets a page lock the orientation.
    var phone = window.matchMedia('(pointer: coarse)').matches;
    if (!phone || window.innerHeight <= window.innerWidth) return;
    var root = document.documentElement;
    if (!root.requestFullscreen) return;
    root.requestFullscreen({navigationUI: 'hide'}).then(function() {
      if (screen.orientation && screen.orientation.lock)
        return screen.orientation.lock('landscape');
    }).catch(function() {});
  }
  window.addEventListener('pointerdown', firstTap, true);
  window.addEventListener('keydown', resumeAudio, true);

  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', function() {
      navigator.serviceWorker.register('sw.js').catch(function(err) {
        console.warn('skarnel: no offline copy: ' + err);
      });
    });
  }
})();
