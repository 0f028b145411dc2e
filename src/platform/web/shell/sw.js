// Keeps this build of the game for offline play. The game's own files carry
// their content's hash and never change; the page is asked for anew when the
// network answers. The scores service's requests are never cached.
'use strict';
var CACHE = 'skarnel-@BUILD_ID@';
var FILES = ['./', 'index.html', 'page.js', 'page.css', 'manifest.webmanifest', 'icon.svg',
             '@JS_NAME@', '@WASM_NAME@'];

self.addEventListener('install', function(e) {
  e.waitUntil(caches.open(CACHE).then(function(c) { return c.addAll(FILES); })
    .then(function() { return self.skipWaiting(); }));
});

self.addEventListener('activate', function(e) {
  e.waitUntil(caches.keys().then(function(keys) {
    return Promise.all(keys.filter(function(k) {
      return k.startsWith('skarnel-') && k !== CACHE;
    }).map(function(k) { return caches.delete(k); }));
  }).then(function() { return self.clients.claim(); }));
});

self.addEventListener('fetch', function(e) {
  var url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== location.origin ||
      url.pathname.startsWith('/Services/')) return;
  var hashed = /\.[0-9a-f]{12}\.(js|wasm)$/.test(url.pathname);
  if (hashed) {
    e.respondWith(caches.match(e.request).then(function(hit) { return hit || fetch(e.request); }));
    return;
  }
  // The page and its companions: the network first, the kept copy offline.
  e.respondWith(fetch(e.request).then(function(res) {
    if (res.ok) {
      var copy = res.clone();
      caches.open(CACHE).then(function(c) { c.put(e.request, copy); });
    }
    return res;
  }).catch(function() {
    return caches.match(e.request, {ignoreSearch: true}).then(function(hit) {
      return hit || caches.match('index.html');
    });
  }));
});
