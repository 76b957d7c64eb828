// The built-in starter journeys (version 2): ready-made prompts that show a new user what the
// agent can do, each naming the marketplace apps it uses through "{{app:<id>}}" placeholders.

export const JOURNEY_VERSION = 2;

export const JOURNEY_IDS = [
  "ask-zuvi",
  "build-tasks",
  "travel-plan",
  "drive-lhasa",
  "ai-news",
  "bilibili-bot",
  "oral-cut",
  "follow-creators",
] as const;
export type JourneyId = (typeof JOURNEY_IDS)[number];

/** Journeys whose clicks count from any catalog version (they kept their meaning). */
export const LASTING_JOURNEYS: readonly string[] = ["ask-zuvi", "travel-plan", "bilibili-bot"];

export interface JourneyCopy {
  label: string;
  tip: string;
  prompt: string;
}

export interface RawJourney {
  id: string;
  zh: JourneyCopy;
  en: JourneyCopy;
}

export interface RawJourneyCatalog {
  apps: Record<string, { zh: string; en: string }>;
  journeys: RawJourney[];
}

export const BUILT_IN_JOURNEYS: RawJourneyCatalog = {
  apps: {
    "team-tasks": { zh: "多人任务板", en: "Team Tasks" },
    "trip-planner": { zh: "旅行规划", en: "Trip Planner" },
    "route-map": { zh: "路线地图", en: "Route Map" },
    "weather-now": { zh: "天气预报", en: "Weather Now" },
    "fuel-stops": { zh: "沿途补给", en: "Fuel Stops" },
    "news-studio": { zh: "AI新闻成片", en: "AI News Studio" },
    "bili-bot": { zh: "B站机器人", en: "Bilibili Bot" },
    "clip-cutter": { zh: "口播剪辑", en: "Clip Cutter" },
    "creator-watch": { zh: "博主追踪", en: "Creator Watch" },
  },
  journeys: [
    {
      id: "ask-zuvi",
      zh: {
        label: "Zuvi能做什么",
        tip: "让AI动手",
        prompt:
          "Zuvi，请简单告诉我能通过AI做什么，包括开发、安装、打开、查询和操作应用，并用容易理解的例子说明：App就是可视化Skill，AI能调用它做事，我也能通过界面查看和操作。",
      },
      en: {
        label: "What can Zuvi do?",
        tip: "Let AI take action",
        prompt:
          "Zuvi, briefly explain what I can do through AI, including developing, installing, opening, querying, and operating apps. Use easy-to-understand examples to explain that an App is a visual Skill: AI can use it to get things done, and I can inspect and control it through its interface.",
      },
    },
    {
      id: "build-tasks",
      zh: {
        label: "做个多人任务应用",
        tip: "从设计到市场",
        prompt:
          "请参考{{app:team-tasks}}，帮我从零设计并开发一个多人协作的任务应用：先给出界面草图和数据结构，再写代码、本地安装并打开它，让我能创建任务、分配成员、标记完成；最后说明如何把它发布到应用市场。",
      },
      en: {
        label: "Build a multiplayer task app",
        tip: "From design to market",
        prompt:
          "Using {{app:team-tasks}} as a reference, design and build a task app for several people from scratch: sketch the interface and the data model first, then write the code, install it locally and open it so I can create tasks, assign members and mark them done; finally explain how to publish it to the marketplace.",
      },
    },
    {
      id: "travel-plan",
      zh: {
        label: "我来帮你规划旅行",
        tip: "贵州村超计划",
        prompt:
          "我想去贵州榕江看村超。请安装并打开{{app:trip-planner}}、{{app:route-map}}和{{app:weather-now}}，查好比赛日程、当地天气和往返交通，排一份三天两晚的行程（住宿、吃饭、看球时间），在应用里打开这份行程给我看。",
      },
      en: {
        label: "Let me plan your trip",
        tip: "Cun Chao in Guizhou",
        prompt:
          "I want to watch the Cun Chao village football league in Rongjiang, Guizhou. Install and open {{app:trip-planner}}, {{app:route-map}} and {{app:weather-now}}, look up the match schedule, the local weather and transport there and back, plan a three-day, two-night itinerary (lodging, meals, match times) and open it in the app for me.",
      },
    },
    {
      id: "drive-lhasa",
      zh: {
        label: "开车去拉萨",
        tip: "上海出发自驾",
        prompt:
          "我想从上海自驾去拉萨。请安装并打开{{app:trip-planner}}、{{app:route-map}}、{{app:weather-now}}和{{app:fuel-stops}}，比较川藏线和青藏线，按每天不超过八小时驾驶排好路线、住宿和补给点，标出高反和天气风险，最后在地图里打开完整路线。",
      },
      en: {
        label: "Drive to Lhasa",
        tip: "Drive from Shanghai",
        prompt:
          "I want to drive from Shanghai to Lhasa. Install and open {{app:trip-planner}}, {{app:route-map}}, {{app:weather-now}} and {{app:fuel-stops}}, compare the Sichuan–Tibet and Qinghai–Tibet routes, plan the stages with at most eight hours of driving a day, lodging and supply stops, mark altitude and weather risks, and open the whole route on the map.",
      },
    },
    {
      id: "ai-news",
      zh: {
        label: "做一期AI新闻",
        tip: "从选题到成片",
        prompt:
          "请安装并打开{{app:news-studio}}，帮我做一期三分钟的AI新闻短视频：挑选本周最值得关注的三条AI新闻，写好口播稿，配上画面和字幕，生成成片后在应用里打开给我预览。",
      },
      en: {
        label: "Make an AI news video",
        tip: "From topic to video",
        prompt:
          "Install and open {{app:news-studio}} and make a three-minute AI news video with me: pick this week's three most notable AI stories, write the voice-over script, add footage and subtitles, render the video and open it in the app for me to preview.",
      },
    },
    {
      id: "bilibili-bot",
      zh: {
        label: "让B站机器人上岗",
        tip: "扫码自动回复",
        prompt:
          "请安装并打开{{app:bili-bot}}，引导我扫码登录B站账号（等我完成登录再继续），然后为我的视频评论区设置自动回复：常见问题用友好的语气回答，敏感内容不回复，设置好后打开应用展示运行状态。",
      },
      en: {
        label: "Put the Bilibili bot to work",
        tip: "Scan for auto replies",
        prompt:
          "Install and open {{app:bili-bot}}, guide me through signing in to Bilibili with a QR code (wait until I have signed in), then set up automatic replies in the comments of my videos: answer common questions in a friendly tone and skip sensitive ones. When it is set up, open the app and show me that it runs.",
      },
    },
    {
      id: "oral-cut",
      zh: {
        label: "两分钟剪成20秒",
        tip: "3秒爆点",
        prompt:
          "请安装并打开{{app:clip-cutter}}，我会给你一段两分钟的口播视频：请去掉口误和停顿，挑出最有力的一句放在开头3秒，剪成20秒左右的竖屏短视频并加上字幕，完成后在应用里打开成片。",
      },
      en: {
        label: "Two minutes into 20 seconds",
        tip: "Hook in 3 seconds",
        prompt:
          "Install and open {{app:clip-cutter}}. I will give you a two-minute talking-head video: remove slips and pauses, put the strongest line in the first 3 seconds, cut it into a vertical clip of about 20 seconds with subtitles, and open the finished clip in the app.",
      },
    },
    {
      id: "follow-creators",
      zh: {
        label: "每天帮我看博主",
        tip: "每天一份简报",
        prompt:
          "请安装并打开{{app:creator-watch}}，帮我关注三位视频博主：影视飓风、何同学和小Lin说。用定时任务每天早上九点检查他们的新视频，总结要点成一份简报，并在应用里打开今天的简报。",
      },
      en: {
        label: "Follow creators for me daily",
        tip: "One brief a day",
        prompt:
          "Install and open {{app:creator-watch}} and follow three video creators for me: MKBHD, Veritasium and Linus Tech Tips. Use a timer to check their new videos every morning at nine, summarise the key points into one brief, and open today's brief in the app.",
      },
    },
  ],
};
