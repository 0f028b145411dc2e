// The browser's side of src/platform/web: input, art and text rasterised by
// the browser, the data folder on IndexedDB, sharing, links and the test marks
// on document.body. Linked into skarnel.js with --js-library.
mergeInto(LibraryManager.library, {
  $SK__deps: ['$GL', '$FS', '$IDBFS'],
  $SK: {
    canvas: null,
    input: null,
    art: [],
    artCanvas: [],
    files: {},
    channel: null,
    tab: null,  // this tab's name among the claims, made when the page starts
    claims: {},
    toldNoLocks: false,
    frames: 0,
    fonts: '"Noto Sans", "DejaVu Sans", "Noto Sans CJK SC", "Noto Sans CJK JP", ' +
           '"WenQuanYi Micro Hei", "Droid Sans Fallback", "PingFang SC", "Hiragino Sans", ' +
           '"Microsoft YaHei", "Yu Gothic", "Meiryo", "Segoe UI", Roboto, Arial, sans-serif',
    scratch: null,
    saveFile: function(path) {
      var job = SK.files[path] || (SK.files[path] = {again: false, running: false});
      job.again = true;
      if (job.running) return;
      job.running = true;
      (async function() {
        while (job.again) {
          job.again = false;
          try {
            await SK.underLock(path, function() { return SK.fileTurn(path); });
          } catch (err) {
            console.error('skarnel: ' + path + ' could not be saved: ' + err);
          }
        }
        job.running = false;
        document.body.dataset.saved = String((+document.body.dataset.saved || 0) + 1);
      })();
    },
    underLock: function(path, turn) {
      if (navigator.locks) return navigator.locks.request('skarnel:' + path, turn);
      // Only a page served over plain http to another machine lacks them.
      if (!SK.toldNoLocks) {
        SK.toldNoLocks = true;
        console.log('skarnel: no Web Locks here; two tabs of the game may overwrite each other\'s changes');
      }
      return turn();
    },
    store: function(mode) {
      return new Promise(function(resolve, reject) {
        IDBFS.getDB('/data', function(err, db) {
          if (err) { reject(err); return; }
          var tx = db.transaction([IDBFS.DB_STORE_NAME], mode);
          resolve({tx: tx, store: tx.objectStore(IDBFS.DB_STORE_NAME)});
        });
      });
    },
    request: function(req) {
      return new Promise(function(resolve, reject) {
        req.onsuccess = function() { resolve(req.result); };
        req.onerror = function(e) { e.preventDefault(); reject(req.error); };
      });
    },
    // One turn: IndexedDB's copy, this tab's changes, and the result stored
    // in IDBFS's own record form, so a start of the game reads it back.
    fileTurn: async function(path) {
      var r = await SK.store('readonly');
      var theirs = await SK.request(r.store.get(path));
      var bytes = theirs && theirs.contents ? theirs.contents : null;
      var n = bytes ? bytes.length : 0;
      var p = _malloc(Math.max(1, n));
      if (n) HEAPU8.set(bytes, p);
      var pathLen = lengthBytesUTF8(path) + 1, pathPtr = _malloc(pathLen);
      stringToUTF8(path, pathPtr, pathLen);
      var save = _skarnel_fs_merge(pathPtr, p, n, bytes ? 1 : 0);
      _free(p);
      _free(pathPtr);
      if (!save) return;
      var stat = FS.stat(path);
      var entry = {timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path)};
      var w = await SK.store('readwrite');
      w.store.put(entry, path);
      await new Promise(function(resolve, reject) {
        w.tx.oncomplete = resolve;
        w.tx.onerror = function() { reject(w.tx.error); };
        w.tx.onabort = function() { reject(w.tx.error); };
      });
      if (SK.channel) SK.channel.postMessage({path: path});
    },
    release: function(task) {
      if (!SK.claims[task]) return;
      clearInterval(SK.claims[task]);
      delete SK.claims[task];
      try {
        var key = 'skarnel-claim:' + task;
        var held = JSON.parse(localStorage.getItem(key) || 'null');
        if (held && held.tab === SK.tab) localStorage.removeItem(key);
      } catch (err) {}
    },
    listen: function() {
      SK.tab = Math.random().toString(36).slice(2) + Date.now().toString(36);
      window.addEventListener('pagehide', function() {
        Object.keys(SK.claims).forEach(SK.release);
      });
      if (typeof BroadcastChannel === 'undefined') return;
      SK.channel = new BroadcastChannel('skarnel-data');
      SK.channel.onmessage = function(e) {
        if (e.data && typeof e.data.path === 'string' && e.data.path.indexOf('/data/') === 0)
          SK.saveFile(e.data.path);
      };
    },
    // A texture the C side knows by its GL name: glBindTexture and
    // glDeleteTextures work on it as on their own.
    upload: function(source) {
      var tex = GLctx.createTexture();
      var id = GL.getNewId(GL.textures);
      tex.name = id;
      GL.textures[id] = tex;
      GLctx.bindTexture(GLctx.TEXTURE_2D, tex);
      GLctx.pixelStorei(GLctx.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
      GLctx.texImage2D(GLctx.TEXTURE_2D, 0, GLctx.RGBA, GLctx.RGBA, GLctx.UNSIGNED_BYTE, source);
      GLctx.pixelStorei(GLctx.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      GLctx.texParameteri(GLctx.TEXTURE_2D, GLctx.TEXTURE_MIN_FILTER, GLctx.LINEAR);
      GLctx.texParameteri(GLctx.TEXTURE_2D, GLctx.TEXTURE_MAG_FILTER, GLctx.LINEAR);
      GLctx.texParameteri(GLctx.TEXTURE_2D, GLctx.TEXTURE_WRAP_S, GLctx.CLAMP_TO_EDGE);
      GLctx.texParameteri(GLctx.TEXTURE_2D, GLctx.TEXTURE_WRAP_T, GLctx.CLAMP_TO_EDGE);
      return id;
    },
    font: function(px, bold) {
      return (bold ? 'bold ' : '') + px + 'px ' + SK.fonts;
    },
    // Lines of the text at this font, broken at spaces (and between any two
    // characters of a script written without them) to `wrap` pixels.
    lines: function(ctx, text, wrap) {
      var out = [];
      text.split('\n').forEach(function(para) {
        if (wrap <= 0 || ctx.measureText(para).width <= wrap) { out.push(para); return; }
        var tokens = para.match(/[\u3000-\u9fff\uac00-\ud7af\uff00-\uffef]|[^\s\u3000-\u9fff\uac00-\ud7af\uff00-\uffef]+|\s+/g) || [];
        var line = '';
        tokens.forEach(function(t) {
          var next = line + t;
          if (line !== '' && ctx.measureText(next.trimEnd()).width > wrap) {
            out.push(line.trimEnd());
            line = /^\s+$/.test(t) ? '' : t;
          } else {
            line = next;
          }
        });
        out.push(line.trimEnd());
      });
      return out;
    },
    layout: function(text, px, bold, wrap) {
      if (!SK.scratch) SK.scratch = document.createElement('canvas').getContext('2d');
      var ctx = SK.scratch;
      ctx.font = SK.font(px, bold);
      var lines = SK.lines(ctx, text, wrap);
      var w = 1;
      lines.forEach(function(l) { w = Math.max(w, Math.ceil(ctx.measureText(l).width)); });
      var lh = Math.ceil(px * 1.25);
      return {lines: lines, w: w + 2, h: Math.max(1, lh * lines.length), lh: lh};
    },
  },

  skarnel_setup__deps: ['$SK'],
  skarnel_setup: function() {
    var canvas = document.getElementById('canvas');
    SK.canvas = canvas;
    SK.listen();
    var s = {down: 0, up: 0, held: 0, x: 0, y: 0, back: 0, wheel: 0, backspaces: 0, enter: 0,
             focus: 0, ax: 0, ay: 0, space: 0, page: 0, text: '', pointer: -1};
    SK.input = s;
    function place(e) {
      var r = canvas.getBoundingClientRect();
      var kx = canvas.width / Math.max(1, r.width), ky = canvas.height / Math.max(1, r.height);
      s.x = (e.clientX - r.left) * kx;
      s.y = canvas.height - (e.clientY - r.top) * ky;
    }
    // The first finger is the pointer; others are ignored until it lifts.
    canvas.addEventListener('pointerdown', function(e) {
      if (s.pointer !== -1 && s.pointer !== e.pointerId) return;
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      s.pointer = e.pointerId;
      place(e); s.down = 1; s.held = 1;
      try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
      e.preventDefault();
    });
    canvas.addEventListener('pointermove', function(e) {
      if (e.pointerId === s.pointer || (s.pointer === -1 && e.pointerType === 'mouse')) place(e);
    });
    function lift(e) {
      if (e.pointerId !== s.pointer) return;
      place(e); s.up = 1; s.held = 0; s.pointer = -1;
    }
    canvas.addEventListener('pointerup', lift);
    canvas.addEventListener('pointercancel', lift);
    canvas.addEventListener('wheel', function(e) {
      s.wheel += e.deltaY < 0 ? 1 : e.deltaY > 0 ? -1 : 0; e.preventDefault();
    }, {passive: false});
    canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    window.addEventListener('keydown', function(e) {
      var k = e.key, handled = true;
      if (k === 'Escape') s.back = 1;
      else if (k === 'Backspace') s.backspaces++;
      else if (k === 'Enter') s.enter = 1;
      else if (k === 'Tab') s.focus += e.shiftKey ? -1 : 1;
      else if (k === 'ArrowLeft') s.ax = -1;
      else if (k === 'ArrowRight') s.ax = 1;
      else if (k === 'ArrowUp') s.ay = 1;
      else if (k === 'ArrowDown') s.ay = -1;
      else if (k === 'PageDown') s.page = 1;
      else if (k === 'PageUp') s.page = -1;
      else if (k === ' ') { s.space = 1; if (SK.typing) s.text += ' '; }
      else if (k.length === 1 && !e.ctrlKey && !e.metaKey && SK.typing) s.text += k;
      else handled = false;
      if (handled) e.preventDefault();
    });
    document.addEventListener('visibilitychange', function() {
      _skarnel_visibility(document.visibilityState === 'visible' ? 1 : 0);
    });
    // The phone's back gesture walks the history: one entry of our own is
    // kept on top, and stepping off it is the back key.
    history.pushState({skarnel: 1}, '');
    window.addEventListener('popstate', function() {
      s.back = 1;
      history.pushState({skarnel: 1}, '');
    });
  },

  skarnel_input_frame__deps: ['$SK'],
  skarnel_input_frame: function(out) {
    var s = SK.input;
    var v = [s.down, s.up, s.held, Math.round(s.x * 16), Math.round(s.y * 16), s.back, s.wheel,
             s.backspaces, s.enter, s.focus, s.ax, s.ay, s.space, s.page];
    for (var i = 0; i < v.length; i++) HEAP32[(out >> 2) + i] = v[i];
    s.down = s.up = s.back = s.wheel = s.backspaces = s.enter = s.focus = 0;
    s.ax = s.ay = s.space = s.page = 0;
    var t = s.text;
    s.text = '';
    if (!t) return 0;
    var n = lengthBytesUTF8(t) + 1, p = _malloc(n);
    stringToUTF8(t, p, n);
    return p;
  },

  skarnel_text_input__deps: ['$SK'],
  skarnel_text_input: function(on) { SK.typing = !!on; },

  skarnel_canvas_size__deps: ['$SK'],
  skarnel_canvas_size: function(out) {
    var c = SK.canvas || (SK.canvas = document.getElementById('canvas'));
    var dpr = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(c.clientWidth * dpr)), h = Math.max(1, Math.round(c.clientHeight * dpr));
    if (c.width !== w || c.height !== h) { c.width = w; c.height = h; }
    HEAP32[out >> 2] = w;
    HEAP32[(out >> 2) + 1] = h;
  },

  // Starts rasterising an SVG at w x h pixels; the handle's state tells when
  // the texture is there (its GL name), failed (-1) or still coming (0).
  skarnel_art_request__deps: ['$SK'],
  skarnel_art_request: function(svgPtr, w, h) {
    var handle = SK.art.length;
    SK.art.push(0);
    var svg = UTF8ToString(svgPtr);
    var url = URL.createObjectURL(new Blob([svg], {type: 'image/svg+xml'}));
    var img = new Image();
    img.onload = function() {
      var c = document.createElement('canvas');
      c.width = w; c.height = h;
      c.getContext('2d').drawImage(img, 0, 0, w, h);
      URL.revokeObjectURL(url);
      SK.artCanvas[handle] = c;
      SK.art[handle] = SK.upload(c);
    };
    img.onerror = function() { URL.revokeObjectURL(url); SK.art[handle] = -1; };
    img.src = url;
    return handle;
  },
  skarnel_art_state__deps: ['$SK'],
  skarnel_art_state: function(handle) { return SK.art[handle]; },
  skarnel_art_pixels__deps: ['$SK'],
  skarnel_art_pixels: function(handle, out) {
    var c = SK.artCanvas[handle];
    if (!c) return 0;
    var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    HEAPU8.set(d, out);
    return 1;
  },
  // The page lets go of what it kept of a picture; the texture is the C side's.
  skarnel_art_forget__deps: ['$SK'],
  skarnel_art_forget: function(handle) { SK.art[handle] = -1; delete SK.artCanvas[handle]; },

  skarnel_text_measure__deps: ['$SK'],
  skarnel_text_measure: function(textPtr, px, bold, wrap, out) {
    var l = SK.layout(UTF8ToString(textPtr), px, bold, wrap);
    HEAP32[out >> 2] = l.w;
    HEAP32[(out >> 2) + 1] = l.h;
  },
  // The text in white on a transparent texture; the renderer tints it.
  skarnel_text_texture__deps: ['$SK'],
  skarnel_text_texture: function(textPtr, px, bold, wrap, align, out) {
    var l = SK.layout(UTF8ToString(textPtr), px, bold, wrap);
    var c = document.createElement('canvas');
    c.width = l.w; c.height = l.h;
    var ctx = c.getContext('2d');
    ctx.font = SK.font(px, bold);
    ctx.fillStyle = '#fff';
    ctx.textBaseline = 'middle';
    ctx.textAlign = align === 0 ? 'left' : align === 1 ? 'center' : 'right';
    var x = align === 0 ? 1 : align === 1 ? l.w / 2 : l.w - 1;
    l.lines.forEach(function(line, i) { ctx.fillText(line, x, l.lh * i + l.lh / 2); });
    HEAP32[out >> 2] = l.w;
    HEAP32[(out >> 2) + 1] = l.h;
    return SK.upload(c);
  },

  // A changed file of the data folder goes to IndexedDB at once, under the
  // file's Web Lock, so two tabs of the game take turns as two copies of the
  // desktop game take the file's flock: what IndexedDB holds is read under
  // the lock, the C side puts this tab's changes together with it, and the
  // result is stored before the lock goes. Other tabs hear of it on a
  // BroadcastChannel and read the file again the same way. A change made
  // while the file's turn runs is taken by another turn.
  skarnel_fs_save__deps: ['$SK'],
  skarnel_fs_save: function(pathPtr) { SK.saveFile(UTF8ToString(pathPtr)); },
  // A claim on a task one tab at a time may run (registering the player,
  // sending the outbox), where the desktop takes a non-blocking flock. The
  // answer is wanted at once, so it is a lease in localStorage, which every
  // tab of the origin reads at once: renewed while held, let go when done or
  // when the page goes, and over by itself 15 s after a tab that died.
  // 1 claimed, 0 held by another tab (or already by this one), -1 no storage.
  skarnel_claim__deps: ['$SK'],
  skarnel_claim: function(taskPtr) {
    var task = UTF8ToString(taskPtr), key = 'skarnel-claim:' + task;
    var store;
    try { store = window.localStorage; } catch (err) { return -1; }
    if (!store) return -1;
    if (SK.claims[task]) return 0;
    var lease = function() { return JSON.stringify({tab: SK.tab, until: Date.now() + 15000}); };
    try {
      var held = JSON.parse(store.getItem(key) || 'null');
      if (held && held.tab !== SK.tab && held.until > Date.now()) return 0;
      store.setItem(key, lease());
    } catch (err) {
      return -1;
    }
    SK.claims[task] = setInterval(function() {
      try { store.setItem(key, lease()); } catch (err) {}
    }, 5000);
    return 1;
  },
  skarnel_release__deps: ['$SK'],
  skarnel_release: function(taskPtr) { SK.release(UTF8ToString(taskPtr)); },

  skarnel_open_url: function(urlPtr) {
    window.open(UTF8ToString(urlPtr), '_blank', 'noopener');
  },

  skarnel_string__deps: ['$SK'],
  skarnel_string: function(which) {
    var v = which === 0 ? (navigator.language || '') :
            which === 1 ? location.search :
            which === 2 ? location.origin :
            which === 3 ? navigator.userAgent : '';
    var n = lengthBytesUTF8(v) + 1, p = _malloc(n);
    stringToUTF8(v, p, n);
    return p;
  },
  skarnel_touch_device: function() {
    return (navigator.maxTouchPoints || 0) > 0 ? 1 : 0;
  },

  skarnel_mark_scene: function(namePtr) {
    document.body.dataset.scene = UTF8ToString(namePtr);
  },
  skarnel_mark_turn_card: function(up) {
    document.body.dataset.turnCard = up ? '1' : '0';
  },
  skarnel_mark_frame__deps: ['$SK'],
  skarnel_mark_frame: function() {
    SK.frames++;
    document.body.dataset.frames = String(SK.frames);
    // From navigation to the first frame drawn, for the start-up benchmark.
    if (SK.frames === 1) document.body.dataset.firstFrameMs = String(Math.round(performance.now()));
  },
  skarnel_console: function(linePtr, error) {
    var line = UTF8ToString(linePtr);
    if (error) console.error(line); else console.log(line);
  },

  // The canvas as a PNG in the data folder, taken in the task that drew it
  // (the drawing buffer is still whole there); done(ok) is called later.
  skarnel_capture__deps: ['$SK'],
  skarnel_capture: function(pathPtr, token) {
    var path = UTF8ToString(pathPtr);
    (SK.canvas || document.getElementById('canvas')).toBlob(function(blob) {
      if (!blob) { _skarnel_capture_done(token, 0); return; }
      blob.arrayBuffer().then(function(buf) {
        try {
          var n = lengthBytesUTF8(path) + 1, p = _malloc(n);
          stringToUTF8(path, p, n);
          _skarnel_fs_touch(p);
          _free(p);
          FS.writeFile(path, new Uint8Array(buf));
          SK.saveFile(path);
          _skarnel_capture_done(token, 1);
        }
        catch (err) { console.error('skarnel: the screenshot could not be saved: ' + err); _skarnel_capture_done(token, 0); }
      });
    }, 'image/png');
  },

  // The Web Share API with the file where the browser takes files, else a download.
  skarnel_share: function(pathPtr, typePtr, subjectPtr) {
    var path = UTF8ToString(pathPtr), type = UTF8ToString(typePtr), subject = UTF8ToString(subjectPtr);
    var bytes;
    try { bytes = FS.readFile(path); } catch (err) { return 0; }
    var name = path.split('/').pop();
    var file = new File([bytes], name, {type: type || 'image/png'});
    if (navigator.canShare && navigator.canShare({files: [file]})) {
      navigator.share({files: [file], title: subject}).catch(function() {});
      return 1;
    }
    var a = document.createElement('a');
    a.href = URL.createObjectURL(file);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    setTimeout(function() { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
    return 2;
  },
});
