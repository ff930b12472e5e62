// The PFO options page in a real browser against the real program: a TCP PFO made with New and
// filled in on the options page carries traffic, and a UDP PFO's extra destinations are edited
// with the page's row tools and reach the settings file.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  DESKTOP, PHONE, Program, echoServer, echoThrough, freePort, launchBrowser, loggedInPage,
  pfoId, pfoRecord, press, screenshot, waitUntil,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

describe('options page', () => {
  let program;
  let echo;
  let udpPort;
  before(async () => {
    echo = await echoServer();
    udpPort = await freePort();
    program = await new Program({
      records: [pfoRecord({ protocol: 'UDP', localPort: udpPort, remotePort: 5000 })],
    }).start();
  });
  after(async () => {
    assert.equal(await program.stop(), 0, program.output);
    await echo.close();
  });

  test('New, the options filled in and Okay make a TCP PFO that forwards', async () => {
    const page = await loggedInPage(browser);
    await page.goto(program.url + '/');
    await Promise.all([page.waitForURL(/\/PFOOptions\/\?PFOID=[0-9A-F]{8}$/),
                       page.locator('input[name="NewPFO"]').click()]);
    const localPort = await freePort();
    await page.locator('#LocalPort').fill(String(localPort));
    await page.locator('#LocalAddress').selectOption('Other');
    // The typed address shows only while "Other" is chosen.
    await page.locator('#LocalAddressSpecified').waitFor({ state: 'visible' });
    await page.locator('#LocalAddressSpecified').fill('127.0.0.1');
    await page.locator('#RemoteAddress').fill('http://127.0.0.1');
    await page.locator('#RemotePort').fill(String(echo.port));
    await page.locator('#TCP').check();
    await screenshot(page, 'options-page-new-tcp-desktop');
    await press(page, 'Okay');
    assert.equal(new URL(page.url()).pathname, '/');

    const id = await pfoId(page, program.url, localPort);
    const start = page.locator(`form:has(input[name="PFOID"][value="${id}"]) input[name="Start"]`);
    await Promise.all([page.waitForNavigation(), start.click()]);
    await page.locator(`#Status_${id} span.Started`).waitFor();
    assert.equal(await echoThrough(localPort), 'ping');
    await waitUntil(() => program.savedSettings().includes(`127.0.0.1|${localPort}`),
                    'the new PFO in the settings file');
    await screenshot(page, 'options-page-new-pfo-started-desktop');
    await page.context().close();
  });

  test('a UDP PFO keeps the rows left after adding three and removing the middle one',
       async () => {
    const page = await loggedInPage(browser);
    const id = await pfoId(page, program.url, udpPort);
    await page.goto(`${program.url}/PFOOptions/?PFOID=${id}`);
    assert.ok(await page.locator('#UDP').isChecked());
    for (const n of [0, 1, 2]) {
      await press(page, 'AddDestination');
      await page.locator(`#RemoteAddress_${n}`).fill(`127.0.0.${11 + n}`);
      await page.locator(`#RemotePort_${n}`).fill(String(5001 + n));
    }
    // A resolved address shows in place of its button until the address changes.
    await press(page, 'ResolveRemoteAddress_2');
    await page.locator('#RemoteHostResolved_2', { hasText: '127.0.0.13' }).waitFor();
    assert.equal(await page.locator('#ResolveRemoteAddress_2').isVisible(), false);
    await screenshot(page, 'options-page-udp-rows-desktop');
    await press(page, 'RemoveDestination_1');
    assert.equal(await page.locator('#RemoteAddress_1').inputValue(), '127.0.0.13');
    assert.equal(await page.locator('#RemoteAddress_2').count(), 0);
    await page.setViewportSize(PHONE);
    await screenshot(page, 'options-page-phone');
    const overflow = await page.evaluate(
        () => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than the phone`);
    await page.setViewportSize(DESKTOP);

    await press(page, 'Okay');
    assert.equal(new URL(page.url()).pathname, '/');
    await waitUntil(
        () => program.savedSettings().includes('127.0.0.1|5000, 127.0.0.11|5001, 127.0.0.13|5003'),
        'the two destinations in the settings file');
    assert.doesNotMatch(program.savedSettings(), /127\.0\.0\.12/);
    await screenshot(page, 'options-page-udp-applied-desktop');
    await page.context().close();
  });

  test('Enter in a field saves the page as Okay does', async () => {
    const page = await loggedInPage(browser);
    const id = await pfoId(page, program.url, udpPort);
    await page.goto(`${program.url}/PFOOptions/?PFOID=${id}`);
    await page.locator('#MaxSessions').fill('77');
    await Promise.all([page.waitForNavigation(), page.locator('#MaxSessions').press('Enter')]);
    assert.equal(new URL(page.url()).pathname, '/');
    await page.goto(`${program.url}/PFOOptions/?PFOID=${id}`);
    assert.equal(await page.locator('#MaxSessions').inputValue(), '77');

    // Refused, the page comes back with what was typed.
    await page.locator('#LocalPort').fill('70000');
    await Promise.all([page.waitForNavigation(), page.locator('#LocalPort').press('Enter')]);
    await page.locator('p.Refusal', { hasText: 'The local port must be between 1 and 65535.' })
        .waitFor();
    assert.equal(await page.locator('#LocalPort').inputValue(), '70000');
    await page.context().close();
  });

  test('a form of 300 destination rows, larger than a plain post may be, is saved whole',
       async () => {
    const rows = Array.from({ length: 300 }, (_, n) => `10.0.${n >> 8}.${n & 255}|${6000 + n}`);
    const localPort = await freePort();
    const big = await new Program({
      records: [pfoRecord({ protocol: 'UDP', localPort,
                            remoteHost: `127.0.0.1|5000, ${rows.join(', ')}, 10.9.9.9`,
                            remotePort: 7000 })],
    }).start();
    try {
      const page = await loggedInPage(browser);
      const id = await pfoId(page, big.url, localPort);
      await page.goto(`${big.url}/PFOOptions/?PFOID=${id}`);
      assert.equal(await page.locator('#RemotePort_300').inputValue(), '7000');
      await page.locator('#RemotePort_299').fill('8299');
      await page.locator('#MaxSessions').fill('77');
      let bodySize = 0;
      page.on('request', (request) => {
        if (request.method() === 'POST') bodySize = request.postDataBuffer().length;
      });
      await press(page, 'Okay');
      assert.ok(bodySize > 65535, `the form held only ${bodySize} bytes`);
      assert.equal(new URL(page.url()).pathname, '/');
      await waitUntil(() => big.savedSettings().includes('10.0.1.43|8299, 10.9.9.9|7000'),
                      'the changed last rows in the settings file');
      assert.match(big.savedSettings(), /\t77\t/);
      await page.context().close();
    } finally {
      assert.equal(await big.stop(), 0, big.output);
    }
  });

  test('Okay with a port out of range keeps the page with the reason', async () => {
    const page = await loggedInPage(browser);
    const id = await pfoId(page, program.url, udpPort);
    await page.goto(`${program.url}/PFOOptions/?PFOID=${id}`);
    await page.locator('#LocalPort').fill('70000');
    await press(page, 'Okay');
    await page.locator('p.Refusal', { hasText: 'The local port must be between 1 and 65535.' })
        .waitFor();
    assert.equal(await page.locator('#LocalPort').inputValue(), '70000');
    await screenshot(page, 'options-page-refused-desktop');
    await page.context().close();
  });

  test('Okay with text that is no number, or a line break in an address, says why', async () => {
    const page = await loggedInPage(browser);
    const id = await pfoId(page, program.url, udpPort);
    await page.goto(`${program.url}/PFOOptions/?PFOID=${id}`);
    await page.locator('#LocalPort').fill('1e3');
    await press(page, 'Okay');
    await page.locator('p.Refusal', { hasText: 'The local port must be between 1 and 65535.' })
        .waitFor();
    assert.equal(await page.locator('#LocalPort').inputValue(), '1e3');

    await page.locator('#LocalPort').fill(String(udpPort));
    await page.locator('#RemoteAddress').evaluate(
        (field) => { field.value = 'qx\r\nWebInterface.AllowedHostNames\tevil.example'; });
    await press(page, 'Okay');
    await page.locator('p.Refusal', { hasText: 'control characters that are not allowed here' }).waitFor();
    await screenshot(page, 'options-page-control-character-refused');
    await page.context().close();
  });
});
